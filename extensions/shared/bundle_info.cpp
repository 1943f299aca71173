/*
 * Tests a selection against an action's activation rule and puts together the action's
 * description, whose version strings come from macros set by the build.
 */
#include "extensions/shared/bundle_info.h"

#include <algorithm>
#include <string_view>

#include "extensions/shared/uniform_type.h"

namespace zyvocr {

bool ActivationRule::accepts(const std::vector<ExtensionItem>& inputItems) const {
  if (inputItems.size() != 1) return false;
  const auto& attachments = inputItems.front().attachments;
  // An attachment conforms as soon as one of its registered types matches one of the rule's types,
  // so several matches still count once.
  const auto conforms = [this](const ItemProvider& attachment) {
    for (const auto& registered : attachment.registeredTypeIdentifiers()) {
      for (const auto& type : typeIdentifiers) {
        if (typeConformsTo(registered, type)) return true;
      }
    }
    return false;
  };
  if (quantifier == Quantifier::every) return std::all_of(attachments.begin(), attachments.end(), conforms);
  // One image beside a text file passes an image rule here, two images do not. With no attachments
  // the count is 0 and fails, whereas all_of above accepts an empty list.
  return std::count_if(attachments.begin(), attachments.end(), conforms) == 1;
}

ActivationRule ActivationRule::imagesAndPDFs() {
  ActivationRule rule;
  rule.quantifier = Quantifier::every;
  rule.typeIdentifiers = {"com.adobe.pdf", "public.image"};
  rule.selectionDescription = "images or PDFs only";
  return rule;
}

BundleInfo BundleInfo::forAction(std::string executable, std::string displayName, std::string serviceRoleType,
                                 ActivationRule activationRule) {
  BundleInfo info;
  // Both uses of executable come before it is moved from below.
  info.bundleIdentifier = "Maelis-Vantor.ZyvOCR." + executable;
  info.principalClass = executable + ".ActionViewController";
  info.bundleExecutable = std::move(executable);
  info.bundleDisplayName = std::move(displayName);
  info.shortVersionString = builtShortVersionString();
  info.bundleVersion = builtBundleVersion();
  info.serviceRoleType = std::move(serviceRoleType);
  info.activationRule = std::move(activationRule);
  return info;
}

std::optional<std::string> BundleInfo::builtShortVersionString() {
#ifdef ZYV_PRODUCT_VERSION
  if (std::string_view(ZYV_PRODUCT_VERSION).empty()) return std::nullopt;
  return std::string(ZYV_PRODUCT_VERSION);
#else
  return std::nullopt;
#endif
}

std::optional<std::string> BundleInfo::builtBundleVersion() {
#ifdef ZYV_BUILD_NUMBER
  if (std::string_view(ZYV_BUILD_NUMBER).empty()) return std::nullopt;
  return std::string(ZYV_BUILD_NUMBER);
#else
  return std::nullopt;
#endif
}

}  // namespace zyvocr
