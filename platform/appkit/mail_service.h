// The compose-e-mail sharing service: `xdg-email` (ZYV_MAIL_TOOL names a program that takes the
// same arguments) opens a draft in the user's mail application with the recipients, the subject,
// the first text as body and the files as attachments, all passed as separate arguments.
//
// The tool confirms the draft by exiting with status 0, or by still running after a short grace
// period without having failed: many mail applications keep the launching tool in the foreground
// while their draft window is open. The service then reports "will share" and "did share", and a
// tool still running is let go: it keeps running after us, outside our termination handling. Any
// other ending reports "did fail" with the tool's error text.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/appkit/sharing_service.h"

namespace zyvocr::platform::appkit {

// The mail tool failed; what() is its error text or a description of its ending.
class MailToolError : public std::runtime_error {
 public:
  explicit MailToolError(const std::string& message) : std::runtime_error(message) {}
};

struct MailToolConfiguration {
  std::string program = "xdg-email";
  // How long the tool may take to fail before it counts as started.
  std::chrono::milliseconds startGrace{3000};
  // From ZYV_MAIL_TOOL (when not empty).
  static MailToolConfiguration fromEnvironment();
};

// The tool's arguments (without the program name).
std::vector<std::string> mailToolArguments(const std::vector<std::string>& recipients, const std::string& subject,
                                           const std::vector<SharingItem>& items);

// The service, or nothing when the tool is not installed.
std::unique_ptr<SharingService> makeComposeEmailService(const MailToolConfiguration& configuration);

}  // namespace zyvocr::platform::appkit
