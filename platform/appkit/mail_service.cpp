#include "platform/appkit/mail_service.h"

#include <cstdlib>
#include <optional>
#include <thread>

#include <unistd.h>

#include "base/process/process.h"
#include "base/tempfile/tempfile.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace zyvocr::platform::appkit {

namespace process = base::process;

namespace {

// The tool's error text, or a description of its ending.
MailToolError toolError(const process::ExitStatus& status, const std::string& stderrBytes) {
  std::string text;
  if (base::unicode::isValidUTF8(stderrBytes)) text = base::unicode::trimWhiteSpace(stderrBytes);
  if (text.empty()) text = "The mail tool failed (" + status.describe() + ").";
  return MailToolError(text);
}

// At most this much of the tool's error output is read back.
constexpr std::size_t kMaxErrorText = 64 * 1024;

std::string readBack(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t offset = 0; text.size() < kMaxErrorText;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return text;
}

class ComposeEmailService final : public SharingService {
 public:
  explicit ComposeEmailService(MailToolConfiguration configuration) : configuration_(std::move(configuration)) {}

  bool canPerform(const std::vector<SharingItem>& items) const override { return !items.empty(); }

  void perform(const std::vector<SharingItem>& items) override {
    process::SpawnOptions options;
    options.argv.push_back(configuration_.program);
    const auto arguments = mailToolArguments(recipients, subject, items);
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.stdoutMode = process::Stream::discard;

    std::optional<base::tempfile::TempFile> errors;
    std::optional<process::Child> child;
    try {
      // The error output goes to a file, not a pipe: a tool that outlives us must not meet a
      // closed pipe when it writes.
      errors.emplace(base::tempfile::TempFile::create("mail-errors"));
      options.stderrMode = process::Stream::descriptor;
      options.stderrDescriptor = errors->fd();
      child.emplace(process::Child::spawn(options));
    } catch (...) {
      reportOutcome(*slot(), items, std::current_exception());
      return;
    }
    // The wait runs beside the caller and is never joined.
    std::thread([slot = slot(), items, child = std::move(*child), errors = std::move(*errors),
                 grace = configuration_.startGrace]() mutable {
      std::exception_ptr error;
      try {
        if (const auto status = child.waitFor(grace)) {
          if (!status->success()) error = std::make_exception_ptr(toolError(*status, readBack(errors.fd())));
        } else {
          // Still running without having failed: the draft is open.
          child.release();
        }
      } catch (...) {
        error = std::current_exception();
      }
      reportOutcome(*slot, items, error);
    }).detach();
  }

 private:
  MailToolConfiguration configuration_;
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
  return std::make_unique<ComposeEmailService>(configuration);
}

}  // namespace zyvocr::platform::appkit
