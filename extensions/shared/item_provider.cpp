/*
 * Keeps an ordered list of type identifiers with their load handlers and answers each query by
 * walking it from the front, so registration order decides which handler serves a load. Matching
 * is by conformance, so a request for a broad type can be met by a narrower registered one. A
 * provider made for an existing file gets handlers that hand back the path during the call itself,
 * on the caller's thread.
 */
#include "extensions/shared/item_provider.h"

#include "base/fs/path.h"
#include "extensions/shared/uniform_type.h"

namespace zyvocr {

void ItemProvider::registerFileRepresentation(std::string typeIdentifier, FileLoadHandler loadHandler) {
  representations_.push_back(Representation{std::move(typeIdentifier), std::move(loadHandler)});
}

ItemProvider ItemProvider::forFile(const std::string& path) {
  std::vector<std::string> types;
  const auto declared = UniformType::withFilenameExtension(base::fs::pathExtension(path));
  // One branch adds one entry, so types.front() below is valid and the declared type is not
  // registered twice.
  if (auto stored = storedTypeIdentifier(path)) {
    types.push_back(std::move(*stored));
  } else if (declared) {
    types.push_back(declared->identifier());
  } else {
    types.emplace_back(kDataType);
  }
  // File managers type files by name too: a notes.txt that is not UTF-8 still counts as text.
  if (declared && declared->identifier() != types.front() && UniformType::withIdentifier(declared->identifier())) {
    types.push_back(declared->identifier());
  }
  ItemProvider provider;
  for (auto& type : types) {
    provider.registerFileRepresentation(std::move(type), [path](FileCompletion completion) {
      auto progress = std::make_shared<Progress>();
      // The completion runs before the handler returns, so a caller can have its result before it
      // holds the progress object.
      completion(path, true, nullptr);
      progress->setCompletedUnitCount(progress->totalUnitCount());
      return progress;
    });
  }
  return provider;
}

std::vector<std::string> ItemProvider::registeredTypeIdentifiers() const {
  std::vector<std::string> identifiers;
  for (const auto& representation : representations_) identifiers.push_back(representation.typeIdentifier);
  return identifiers;
}

bool ItemProvider::hasRepresentationConformingToTypeIdentifier(std::string_view typeIdentifier) const {
  for (const auto& representation : representations_) {
    if (typeConformsTo(representation.typeIdentifier, typeIdentifier)) return true;
  }
  return false;
}

std::shared_ptr<Progress> ItemProvider::loadInPlaceFileRepresentation(std::string_view typeIdentifier,
                                                                      FileCompletion completion) const {
  for (const auto& representation : representations_) {
    // An entry with an empty handler is passed over, so a later conforming entry can still serve
    // the load.
    if (!typeConformsTo(representation.typeIdentifier, typeIdentifier) || !representation.loadHandler) continue;
    auto progress = representation.loadHandler(std::move(completion));
    return progress ? progress : std::make_shared<Progress>();
  }
  auto finished = std::make_shared<Progress>();
  finished->setCompletedUnitCount(finished->totalUnitCount());
  completion(std::nullopt, false, nullptr);
  return finished;
}

}  // namespace zyvocr
