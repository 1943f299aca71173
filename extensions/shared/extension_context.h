// The host's request to a file action: its input items, each holding the selected files as
// attachments, and the two ways it ends: completed with returned items, or cancelled with an error.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "extensions/shared/item_provider.h"

namespace zyvocr {

struct ExtensionItem {
  std::vector<ItemProvider> attachments;
};

inline constexpr std::string_view kCocoaErrorDomain = "NSCocoaErrorDomain";
// The user cancelled: the code every cancelled request carries.
inline constexpr std::int64_t kUserCancelledErrorCode = 3072;

// The error a request is cancelled with; the description is the message shown to the user, absent
// for a plain user cancel.
struct RequestError {
  std::string domain;
  std::int64_t code = 0;
  std::optional<std::string> localizedDescription;
};

class ExtensionContext {
 public:
  virtual ~ExtensionContext() = default;
  virtual const std::vector<ExtensionItem>& inputItems() const = 0;
  virtual void completeRequestReturningItems(std::vector<ExtensionItem> items) = 0;
  virtual void cancelRequestWithError(const RequestError& error) = 0;
};

// A request that records how it ended: the first completion or cancellation counts, later ones
// are ignored. `onEnd` runs once, on the thread that ended it.
class ExtensionRequest : public ExtensionContext {
 public:
  using Outcome = std::variant<std::vector<ExtensionItem>, RequestError>;

  explicit ExtensionRequest(std::vector<ExtensionItem> inputItems, std::function<void()> onEnd = {})
      : inputItems_(std::move(inputItems)), onEnd_(std::move(onEnd)) {}

  const std::vector<ExtensionItem>& inputItems() const override { return inputItems_; }
  void completeRequestReturningItems(std::vector<ExtensionItem> items) override { end(std::move(items)); }
  void cancelRequestWithError(const RequestError& error) override { end(error); }

  // Nothing while the request is open.
  std::optional<Outcome> outcome() const {
    const std::lock_guard lock(mutex_);
    return outcome_;
  }

 private:
  void end(Outcome outcome) {
    {
      const std::lock_guard lock(mutex_);
      if (outcome_) return;
      outcome_ = std::move(outcome);
    }
    if (onEnd_) onEnd_();
  }

  std::vector<ExtensionItem> inputItems_;
  std::function<void()> onEnd_;
  mutable std::mutex mutex_;
  std::optional<Outcome> outcome_;
};

}  // namespace zyvocr
