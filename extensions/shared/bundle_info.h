// What a file action declares about itself: names, identifier, version strings and the rule that
// decides which selections the file manager offers it for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "extensions/shared/extension_context.h"

namespace zyvocr {

// The selections an action is offered for: the request holds exactly one extension item, and among
// its attachments exactly one (or every one) has a registered type conforming to one of the types.
struct ActivationRule {
  enum class Quantifier { exactlyOne, every };
  Quantifier quantifier = Quantifier::exactlyOne;
  std::vector<std::string> typeIdentifiers;
  // The selection in words, for the line that refuses one ("exactly one PDF, image or plain-text file").
  std::string selectionDescription;

  bool accepts(const std::vector<ExtensionItem>& inputItems) const;

  // Every attachment a PDF or an image: the rule of the actions that make one output per file.
  static ActivationRule imagesAndPDFs();
};

// The action's information property list, compiled in.
struct BundleInfo {
  std::string bundleExecutable;   // CFBundleExecutable, also CFBundleName
  std::string bundleDisplayName;  // CFBundleDisplayName
  std::string bundleIdentifier;   // CFBundleIdentifier
  std::optional<std::string> shortVersionString;  // CFBundleShortVersionString
  std::optional<std::string> bundleVersion;       // CFBundleVersion
  std::string principalClass;     // NSExtensionPrincipalClass
  std::string serviceRoleType;    // NSExtensionServiceRoleType
  ActivationRule activationRule;  // NSExtensionActivationRule

  // The product version and the build number this build was configured with; nothing for each
  // one the build was not given.
  static std::optional<std::string> builtShortVersionString();
  static std::optional<std::string> builtBundleVersion();

  // An action of this product: identifier "Maelis-Vantor.ZyvOCR.<executable>", principal class
  // "<executable>.ActionViewController", the built version strings.
  static BundleInfo forAction(std::string executable, std::string displayName, std::string serviceRoleType,
                              ActivationRule activationRule);
};

}  // namespace zyvocr
