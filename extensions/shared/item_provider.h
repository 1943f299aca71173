// An attachment of the host's request: the type identifiers it can be loaded as, each with a load
// handler that produces the file. Loading in place hands the handler's file to a completion that
// may run on any thread the handler chooses.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyvocr {

// The progress of one load: unit counts and a cancelled flag, shared between the loader and
// whoever watches it.
class Progress {
 public:
  explicit Progress(std::int64_t totalUnitCount = 1) : totalUnitCount_(totalUnitCount) {}

  std::int64_t totalUnitCount() const { return totalUnitCount_.load(); }
  std::int64_t completedUnitCount() const { return completedUnitCount_.load(); }
  void setCompletedUnitCount(std::int64_t count) { completedUnitCount_.store(count); }
  bool isCancelled() const { return cancelled_.load(); }
  void cancel() { cancelled_.store(true); }

 private:
  std::atomic<std::int64_t> totalUnitCount_;
  std::atomic<std::int64_t> completedUnitCount_{0};
  std::atomic<bool> cancelled_{false};
};

class ItemProvider {
 public:
  // What a load delivers: a file path, whether it is opened in place, and an error. Any of them
  // may be missing; a path and an error may come together.
  using FileCompletion =
      std::function<void(std::optional<std::string> url, bool openedInPlace, std::exception_ptr error)>;
  // Produces the file for one load and calls the completion once, on any thread, now or later.
  using FileLoadHandler = std::function<std::shared_ptr<Progress>(FileCompletion completion)>;

  // Offers `typeIdentifier` with the handler that produces its file. The first registration of a
  // type wins when several conform to what a caller asks for.
  void registerFileRepresentation(std::string typeIdentifier, FileLoadHandler loadHandler);

  // A provider for an existing file: registered as its stored type (its sniffed content, else the
  // type its extension declares, else public.data), then, when it differs and is a known type, as
  // the type its extension declares; loading hands back the path itself.
  static ItemProvider forFile(const std::string& path);

  // The file an output attachment was made from, when it was made from one: a host that saves
  // the attachment's file puts it beside that file.
  const std::optional<std::string>& sourceURL() const { return sourceURL_; }
  void setSourceURL(std::string url) { sourceURL_ = std::move(url); }

  // The registered identifiers, in registration order.
  std::vector<std::string> registeredTypeIdentifiers() const;
  // True when a registered type conforms to `typeIdentifier` (no file options).
  bool hasRepresentationConformingToTypeIdentifier(std::string_view typeIdentifier) const;

  // Runs the load handler of the first registered type conforming to `typeIdentifier` and passes
  // its outcome to `completion`; with no such type the completion gets neither a file nor an
  // error. Returns the handler's progress object (a finished one when there is no handler).
  std::shared_ptr<Progress> loadInPlaceFileRepresentation(std::string_view typeIdentifier,
                                                          FileCompletion completion) const;

 private:
  struct Representation {
    std::string typeIdentifier;
    FileLoadHandler loadHandler;
  };
  std::vector<Representation> representations_;
  std::optional<std::string> sourceURL_;
};

}  // namespace zyvocr
