#include "platform/appkit/mail_service.h"

#include <cstdlib>
#include <thread>

#include "base/process/process.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace zyvocr::platform::appkit {

namespace process = base::process;

namespace {

class ComposeEmailService final : public SharingService {
 public:
  explicit ComposeEmailService(std::string program) : program_(std::move(program)) {}

  bool canPerform(const std::vector<SharingItem>& items) const override { return !items.empty(); }

  void perform(const std::vector<SharingItem>& items) override {
    process::SpawnOptions options;
    options.argv.push_back(program_);
    const auto arguments = mailToolArguments(recipients, subject, items);
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.stdoutMode = process::Stream::discard;

    std::optional<process::Child> child;
    try {
      child.emplace(process::Child::spawn(options));
    } catch (...) {
      reportOutcome(*slot(), items, std::current_exception());
      return;
    }
    // The wait runs beside the caller and is never joined: a tool that outlives us keeps running.
    std::thread([slot = slot(), items, child = std::move(*child)]() mutable {
      std::exception_ptr error;
      try {
        const auto result = child.communicate();
        if (!result.status.success()) {
          std::string text;
          if (base::unicode::isValidUTF8(result.stderrBytes)) text = base::unicode::trimWhiteSpace(result.stderrBytes);
          if (text.empty()) text = "The mail tool failed (" + result.status.describe() + ").";
          error = std::make_exception_ptr(MailToolError(text));
        }
      } catch (...) {
        error = std::current_exception();
      }
      reportOutcome(*slot, items, error);
    }).detach();
  }

 private:
  std::string program_;
};

}  // namespace

MailToolConfiguration MailToolConfiguration::fromEnvironment() {
  MailToolConfiguration configuration;
  if (const char* program = std::getenv("ZYV_MAIL_TOOL"); program != nullptr && *program != '\0') {
    configuration.program = program;
  }
  return configuration;
}

std::vector<std::string> mailToolArguments(const std::vector<std::string>& recipients, const std::string& subject,
                                           const std::vector<SharingItem>& items) {
  // Every text is UTF-8 already. Recipients go through --to, which xdg-email always
  // percent-encodes: a bare address or "mailto:" argument would be taken as a raw URI, whose own
  // "?attach=" could add files nobody asked for.
  std::vector<std::string> arguments{"--utf8"};
  for (const auto& recipient : recipients) {
    if (recipient.empty()) continue;
    arguments.emplace_back("--to");
    arguments.push_back(recipient);
  }
  // xdg-email refuses empty values, and an absent subject or body is the same draft.
  if (!subject.empty()) {
    arguments.emplace_back("--subject");
    arguments.push_back(subject);
  }
  std::string body;
  for (const auto& item : items) {
    if (const auto* text = std::get_if<std::string>(&item)) {
      if (!body.empty() && !text->empty()) body += "\n\n";
      body += *text;
    }
  }
  if (!body.empty()) {
    arguments.emplace_back("--body");
    arguments.push_back(body);
  }
  for (const auto& item : items) {
    if (const auto* file = std::get_if<std::filesystem::path>(&item)) {
      arguments.emplace_back("--attach");
      arguments.push_back(file->string());
    }
  }
  return arguments;
}

std::unique_ptr<SharingService> makeComposeEmailService(const MailToolConfiguration& configuration) {
  if (!process::findProgram(configuration.program)) return nullptr;
  return std::make_unique<ComposeEmailService>(configuration.program);
}

}  // namespace zyvocr::platform::appkit
