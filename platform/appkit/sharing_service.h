// A sharing service: items (texts and files) handed to another application, with a delegate that
// hears "will share", then "did share" or "did fail to share". Services may report from any
// thread; the delegate slot is guarded, so clearing the delegate stops all later reports.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace zyvocr::platform::appkit {

// A text, or a file given by its path.
using SharingItem = std::variant<std::string, std::filesystem::path>;

class SharingService;

class SharingServiceDelegate {
 public:
  virtual ~SharingServiceDelegate() = default;
  virtual void sharingServiceWillShareItems(SharingService& service, const std::vector<SharingItem>& items) = 0;
  virtual void sharingServiceDidShareItems(SharingService& service, const std::vector<SharingItem>& items) = 0;
  virtual void sharingServiceDidFailToShareItems(SharingService& service, const std::vector<SharingItem>& items,
                                                 std::exception_ptr error) = 0;
};

class SharingService {
 public:
  SharingService() : slot_(std::make_shared<Slot>()) { slot_->service = this; }
  // Waits for a report under way, then silences the slot.
  virtual ~SharingService() {
    const std::lock_guard lock(slot_->mutex);
    slot_->service = nullptr;
    slot_->delegate = nullptr;
  }
  SharingService(const SharingService&) = delete;
  SharingService& operator=(const SharingService&) = delete;

  virtual bool canPerform(const std::vector<SharingItem>& items) const = 0;
  // Starts sharing; the outcome arrives through the delegate, now or later.
  virtual void perform(const std::vector<SharingItem>& items) = 0;

  std::vector<std::string> recipients;
  std::string subject;

  // Thread-safe; after setDelegate(nullptr) returns, the old delegate hears nothing more.
  void setDelegate(SharingServiceDelegate* delegate) {
    const std::lock_guard lock(slot_->mutex);
    slot_->delegate = delegate;
  }

 protected:
  // What a service reports through: it outlives the service for reports still under way, which
  // reach the delegate only while both the service and the delegate are there.
  struct Slot {
    std::mutex mutex;
    SharingService* service = nullptr;
    SharingServiceDelegate* delegate = nullptr;
  };
  std::shared_ptr<Slot> slot() const { return slot_; }

  // "Did fail" with the error when there is one, otherwise "will share" and "did share".
  static void reportOutcome(Slot& slot, const std::vector<SharingItem>& items, std::exception_ptr error) {
    const std::lock_guard lock(slot.mutex);
    if (slot.service == nullptr || slot.delegate == nullptr) return;
    if (error) {
      slot.delegate->sharingServiceDidFailToShareItems(*slot.service, items, error);
    } else {
      slot.delegate->sharingServiceWillShareItems(*slot.service, items);
      slot.delegate->sharingServiceDidShareItems(*slot.service, items);
    }
  }

 private:
  std::shared_ptr<Slot> slot_;
};

}  // namespace zyvocr::platform::appkit
