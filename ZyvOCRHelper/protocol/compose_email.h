// The "compose-email" command: a diagnostics e-mail draft in the user's mail application. The
// composer checks the attachments, hands recipient, subject, body and files to the compose-e-mail
// sharing service, and waits on its event loop until the service reports an outcome or fails to
// confirm its start in time. Only the first outcome counts.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "platform/appkit/run_loop.h"
#include "platform/appkit/sharing_service.h"

namespace zyvocr {

struct ComposeEmailRequest {
  std::string recipient;
  std::string subject;
  std::string body;
  std::vector<std::string> attachmentPaths;

  static ComposeEmailRequest fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

struct ComposeEmailResponse {
  std::vector<std::string> attachmentPaths;

  static ComposeEmailResponse fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

// The composer's own failures, in its error domain; what() is the user-facing message.
class EmailComposerError : public std::runtime_error {
 public:
  static constexpr std::string_view domain = "ZyvOCREmailComposer";
  enum Code { missingAttachments = 1, serviceUnavailable = 2, stoppedBeforeCompleting = 3, startNotConfirmed = 4 };

  EmailComposerError(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}
  Code code() const { return code_; }

 private:
  Code code_;
};

class ZyvOCREmailComposer final : public platform::appkit::SharingServiceDelegate {
 public:
  using ServiceFactory = std::function<std::unique_ptr<platform::appkit::SharingService>()>;

  // The system's compose-e-mail service (xdg-email, or ZYV_MAIL_TOOL).
  static ServiceFactory defaultServiceFactory();

  explicit ZyvOCREmailComposer(std::chrono::duration<double> startupTimeout = std::chrono::seconds(30),
                               ServiceFactory serviceFactory = defaultServiceFactory());
  ~ZyvOCREmailComposer() override;
  ZyvOCREmailComposer(const ZyvOCREmailComposer&) = delete;
  ZyvOCREmailComposer& operator=(const ZyvOCREmailComposer&) = delete;

  // Returns once the service reports that it shared the items; throws EmailComposerError or the
  // service's own error.
  void compose(const std::string& recipient, const std::string& subject, const std::string& body,
               const std::vector<std::string>& attachmentPaths);

  // Delegate reports; from any thread, handled on the composer's loop.
  void sharingServiceWillShareItems(platform::appkit::SharingService& service,
                                    const std::vector<platform::appkit::SharingItem>& items) override;
  void sharingServiceDidShareItems(platform::appkit::SharingService& service,
                                   const std::vector<platform::appkit::SharingItem>& items) override;
  void sharingServiceDidFailToShareItems(platform::appkit::SharingService& service,
                                         const std::vector<platform::appkit::SharingItem>& items,
                                         std::exception_ptr error) override;
  // The start-up time-out's action.
  void timedOut();

 private:
  // An outcome: success when `error` is empty.
  struct Outcome {
    std::exception_ptr error;
  };
  void record(Outcome outcome);

  ServiceFactory serviceFactory_;
  std::chrono::duration<double> startupTimeout_;
  platform::appkit::RunLoop loop_;
  std::unique_ptr<platform::appkit::SharingService> service_;
  std::shared_ptr<platform::appkit::RunLoop::Timer> startupDeadline_;
  std::optional<Outcome> result_;
};

// The command: composes with a default composer and answers the request's attachment paths.
ComposeEmailResponse composeEmail(const ComposeEmailRequest& request);

}  // namespace zyvocr
