/*
 * Tests composing an email from the request down to the mail tool. The first group gives
 * ZyvOCREmailComposer a scripted sharing service, which fixes the order and timing of the reports
 * that decide between success, failure and time-out. The second group runs the real tool-backed
 * service with a fake mail program chosen through the environment. The rest checks how arguments
 * are built and what the command answers. Several cases depend on how the start-up limit, the
 * grace period and the delays compare, so those durations must be changed together.
 */
#include "ZyvOCRHelper/protocol/compose_email.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <sys/wait.h>

#include "platform/appkit/mail_service.h"
#include "platform/ui/testing/desktop_fixture.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
namespace appkit = platform::appkit;
using namespace std::chrono_literals;
using platform::ui::testing::fakeTool;

const std::string kUnavailable =
    "No macOS email sharing service is available. Use Save Report to attach the diagnostics to an email manually.";
const std::string kNotConfirmed =
    "macOS did not confirm starting email sharing. Check your mail app; a draft may already be open. You can also "
    "use Save Report to attach the diagnostics to an email manually.";

// A service that plays a script of reports: synchronously inside perform(), or from another thread
// after a delay, as a mail application would.
class ScriptedService final : public appkit::SharingService {
 public:
  enum class Report { willShare, didShare, didFail };
  struct Step {
    Report report;
    std::chrono::milliseconds delay{0};  // > 0: from another thread after this long
  };

  // What perform() was given.
  struct Seen {
    std::vector<appkit::SharingItem> items;
    std::vector<std::string> recipients;
    std::string subject;
  };

  // The Seen record is not owned; it has to live at least until perform() has filled it.
  explicit ScriptedService(std::vector<Step> script, bool canPerform = true, Seen* seen = nullptr)
      : script_(std::move(script)), canPerform_(canPerform), seen_(seen) {}
  // Destroying a std::thread that is still joinable ends the program, so the destructor waits for
  // the script to finish, even when the composer gave up long before.
  ~ScriptedService() override {
    if (worker_.joinable()) worker_.join();
  }

  bool canPerform(const std::vector<appkit::SharingItem>&) const override { return canPerform_; }
  void perform(const std::vector<appkit::SharingItem>& items) override {
    // Recipients and subject are members of the service and are copied here, so the composer must
    // have set them before calling perform().
    if (seen_ != nullptr) *seen_ = {items, recipients, subject};
    std::vector<Step> later;
    for (const auto& step : script_) {
      // Once one step is delayed, all later ones go to the thread too, even those without a delay;
      // otherwise they would overtake it. With willShare at 0 ms and didShare at 300 ms, the first
      // is sent inside perform() and the second by the thread.
      if (step.delay > 0ms || !later.empty()) {
        later.push_back(step);
      } else {
        send(*slot(), step.report, items);
      }
    }
    if (!later.empty()) {
      // The thread runs on after perform() has returned, so it works on its own copies of the slot
      // handle, the steps and the items, and does not capture the service.
      worker_ = std::thread([slot = slot(), later, items] {
        for (const auto& step : later) {
          std::this_thread::sleep_for(step.delay);
          send(*slot, step.report, items);
        }
      });
    }
  }

 private:
  static void send(Slot& slot, Report report, const std::vector<appkit::SharingItem>& items) {
    // The lock covers both the test and the delegate call, so code that clears the slot under the
    // same mutex cannot do so between them.
    const std::lock_guard lock(slot.mutex);
    // A report that arrives after either pointer has been cleared is dropped.
    if (slot.delegate == nullptr || slot.service == nullptr) return;
    switch (report) {
      case Report::willShare: slot.delegate->sharingServiceWillShareItems(*slot.service, items); break;
      case Report::didShare: slot.delegate->sharingServiceDidShareItems(*slot.service, items); break;
      case Report::didFail:
        // The failure travels as an exception_ptr, and its text is what the composer's caller
        // finally sees.
        slot.delegate->sharingServiceDidFailToShareItems(*slot.service, items,
                                                         std::make_exception_ptr(std::runtime_error("Mail refused.")));
        break;
    }
  }

  std::vector<Step> script_;
  bool canPerform_;
  Seen* seen_;
  std::thread worker_;
};

using Report = ScriptedService::Report;

// Composes with a scripted service and answers the error message, or "" for success.
std::string composeWith(std::vector<ScriptedService::Step> script, std::chrono::milliseconds timeout) {
  // The factory copies the script, so each service it makes plays it from the beginning.
  ZyvOCREmailComposer composer(timeout, [&] { return std::make_unique<ScriptedService>(script); });
  try {
    composer.compose("support@example.org", "Diagnostics", "Body", {});
    return "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST(EmailComposer, TheFirstOutcomeCountsAndTheTimeOutOnlyGuardsTheStart) {
  struct Case {
    const char* name;
    std::vector<ScriptedService::Step> script;
    std::string expected;
  };
  // With a limit of 60 ms, a didShare after 300 ms is too late on its own, but still counts when
  // willShare has confirmed the start in time. In the rows with two outcomes the earlier one
  // decides, whichever it is.
  const std::vector<Case> cases{
      {"will, did", {{Report::willShare}, {Report::didShare}}, ""},
      {"did alone", {{Report::didShare}}, ""},
      {"fail", {{Report::willShare}, {Report::didFail}}, "Mail refused."},
      {"fail, then did", {{Report::didFail}, {Report::didShare}}, "Mail refused."},
      {"did, then fail", {{Report::didShare}, {Report::didFail}}, ""},
      {"silence", {}, kNotConfirmed},
      {"will, then did long after the time-out", {{Report::willShare}, {Report::didShare, 300ms}}, ""},
      {"did after the time-out", {{Report::didShare, 300ms}}, kNotConfirmed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(composeWith(c.script, 60ms), c.expected);
  }
}

TEST(EmailComposer, HandsRecipientSubjectBodyAndFilesToTheService) {
  const auto folder = base::tempfile::TempDir::create("mail");
  const auto report = folder / "report.json";
  { std::ofstream(report) << "{}"; }
  // Declared before the composer so that it outlives whatever service the composer creates.
  ScriptedService::Seen seen;
  ZyvOCREmailComposer composer(1s, [&] {
    return std::make_unique<ScriptedService>(std::vector<ScriptedService::Step>{{Report::didShare}}, true, &seen);
  });
  // A folder passes the existence test too.
  composer.compose("a@example.org", "Subject", "Body text", {report.string(), folder.path().string()});
  EXPECT_EQ(seen.recipients, std::vector<std::string>{"a@example.org"});
  EXPECT_EQ(seen.subject, "Subject");
  // The body comes first, as a string, and the attachments follow as paths in the order given.
  EXPECT_EQ(seen.items, (std::vector<appkit::SharingItem>{std::string("Body text"), report, folder.path()}));
}

TEST(EmailComposer, MissingAttachmentsAreListedInOrderBeforeAnyServiceIsAsked) {
  const auto folder = base::tempfile::TempDir::create("mail");
  bool asked = false;
  ZyvOCREmailComposer composer(1s, [&] {
    asked = true;
    return nullptr;
  });
  try {
    // The existing folder is not reported. The empty path is, which is why the expected message
    // ends with a comma and a space.
    composer.compose("a@example.org", "s", "b", {"/nope/a", folder.path().string(), "/nope/b", ""});
    ADD_FAILURE() << "no error";
  } catch (const EmailComposerError& error) {
    EXPECT_EQ(error.code(), EmailComposerError::missingAttachments);
    EXPECT_STREQ(error.what(), "Could not attach missing diagnostics files: /nope/a, /nope/b, ");
  }
  // The factory must not have run: attachments are checked before a service is requested.
  EXPECT_FALSE(asked);
}

TEST(EmailComposer, NoServiceOrOneThatCannotShareIsUnavailable) {
  for (const bool haveService : {false, true}) {
    SCOPED_TRACE(haveService);
    // The return type has to be spelled out because the two return statements have different
    // types.
    ZyvOCREmailComposer composer(1s, [&]() -> std::unique_ptr<appkit::SharingService> {
      if (!haveService) return nullptr;
      // The script would report success if it were played, so the error shows that canPerform()
      // was consulted first.
      return std::make_unique<ScriptedService>(std::vector<ScriptedService::Step>{{Report::didShare}}, false);
    });
    try {
      composer.compose("a@example.org", "s", "b", {});
      ADD_FAILURE() << "no error";
    } catch (const EmailComposerError& error) {
      EXPECT_EQ(error.code(), EmailComposerError::serviceUnavailable);
      EXPECT_EQ(error.what(), kUnavailable);
    }
  }
}

// The mail tool's service, driven by tests/tools/fake-mail.
class MailToolTest : public ::testing::Test {
 protected:
  // The inner braces close the log file before a test attaches it.
  MailToolTest() : work_(base::tempfile::TempDir::create("mail-tool")) {
    environment_.set("FAKE_ARGS_FILE", (work_ / "args").string());
    environment_.set("ZYV_MAIL_TOOL", fakeTool("fake-mail").string());
    { std::ofstream(work_ / "log.txt") << "log"; }
  }
  // The time-out limits how long the composer waits for a sign of starting, while the grace period
  // is how long the tool must keep running to count as started. The configuration is read from the
  // environment when the service is made, so a test may change variables until this call.
  std::string composeWithTool(std::chrono::milliseconds timeout, std::chrono::milliseconds grace = 300ms) {
    ZyvOCREmailComposer composer(timeout, [grace] {
      auto configuration = appkit::MailToolConfiguration::fromEnvironment();
      configuration.startGrace = grace;
      return appkit::makeComposeEmailService(configuration);
    });
    try {
      composer.compose("support@example.org", "ZyvOCR diagnostics", "What happened:\nnothing",
                       {(work_ / "log.txt").string()});
      return "";
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  base::tempfile::TempDir work_;
  platform::ui::testing::ScopedEnvironment environment_;
};

TEST_F(MailToolTest, PassesEveryPartAsItsOwnArgument) {
  // A grace period long enough that the tool has written its arguments when it counts as done.
  EXPECT_EQ(composeWithTool(60s, 30s), "");
  // The body is a single argument, but the file is read back by lines, so its line break yields
  // two entries.
  EXPECT_EQ(platform::ui::testing::readLines(work_ / "args"),
            (std::vector<std::string>{"--utf8", "--to", "support@example.org", "--subject", "ZyvOCR diagnostics",
                                      "--body", "What happened:", "nothing", "--attach",
                                      (work_ / "log.txt").string()}));
}

TEST_F(MailToolTest, OutcomesOfTheTool) {
  struct Case {
    const char* name;
    const char* mode;
    std::chrono::milliseconds timeout;
    std::chrono::milliseconds grace;
    std::string expected;
  };
  // The two "hang" rows differ only in which duration ends first. With a grace period of 300 ms
  // inside a limit of 60 s the running tool counts as started; with a limit of 100 ms inside a
  // grace period of 30 s nothing has been decided yet when the composer stops waiting.
  const std::vector<Case> cases{
      // Limits far beyond what the tool needs: a busy machine may take seconds to start a shell.
      {"fails", "fail", 60s, 30s, "xdg-email: no method available for opening 'mailto:'"},
      {"confirms by exiting", "ok", 60s, 30s, ""},
      // A mail application that keeps the tool in the foreground while its draft is open.
      {"keeps running past the grace period", "hang", 60s, 300ms, ""},
      {"undecided when the start-up limit ends", "hang", 100ms, 30s, kNotConfirmed},
  };
  environment_.set("FAKE_MAIL_ERROR", "xdg-email: no method available for opening 'mailto:'\\n");
  // Three seconds is longer than both the 300 ms grace period and the 100 ms limit, so the tool is
  // still running when either of them ends.
  environment_.set("FAKE_MAIL_SLEEP", "3");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    environment_.set("FAKE_MAIL_MODE", c.mode);
    EXPECT_EQ(composeWithTool(c.timeout, c.grace), c.expected);
  }

  environment_.set("ZYV_MAIL_TOOL", (work_ / "no-such-mailer").string());
  // A tool that does not exist gives the unavailable message, not a launch error or a time-out.
  EXPECT_EQ(composeWithTool(100ms), kUnavailable);
}

// A tool that counts as started is let go: it outlives the composer and its service.
TEST_F(MailToolTest, AStartedToolKeepsRunning) {
  environment_.set("FAKE_MAIL_MODE", "hang");
  environment_.set("FAKE_MAIL_SLEEP", "30");
  environment_.set("FAKE_PID_FILE", (work_ / "pid").string());
  ASSERT_EQ(composeWithTool(30s, 200ms), "");
  // The tool counts as started once the grace period passes, which on a busy machine may come
  // before its shell has run at all: wait for the pid it writes.
  const auto pidFile = work_ / "pid";
  // The deadline keeps a tool that never writes its pid from blocking the test forever; the
  // assertion on the line count then reports it.
  for (const auto deadline = std::chrono::steady_clock::now() + 30s;
       !fs::exists(pidFile) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(10ms);
  }
  const auto lines = platform::ui::testing::readLines(pidFile);
  ASSERT_EQ(lines.size(), 1u);
  const pid_t pid = std::stoi(lines[0]);
  // Time for a wrong stop to land; the tool itself sleeps far longer. It is still our unreaped
  // child: neither stopped nor already collected by the service.
  std::this_thread::sleep_for(200ms);
  int status = 0;
  // With WNOHANG, waitpid answers 0 only for a child that exists and has not ended; a stopped tool
  // would give its pid and one already collected -1. The negative pid in the kill below addresses
  // the whole process group, so that children of the tool's shell end too, and the last waitpid
  // collects the tool.
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the mail tool was stopped";
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

TEST(MailToolArguments, RecipientsAreNeverReadAsUrisOrOptionsAndEmptyPartsAreLeftOut) {
  // An empty body, like the empty subject below, leaves out the option together with its value, so
  // neither --body nor --subject appears.
  const std::vector<appkit::SharingItem> items{std::string(""), fs::path("/tmp/a b.txt")};
  EXPECT_EQ(appkit::mailToolArguments({"mailto:x@example.org?attach=/etc/passwd"}, "", items),
            (std::vector<std::string>{"--utf8", "--to", "mailto:x@example.org?attach=/etc/passwd", "--attach",
                                      "/tmp/a b.txt"}));
  // The recipient is handed over unchanged right after --to, even when it looks like an option
  // itself.
  EXPECT_EQ(appkit::mailToolArguments({"--attach"}, "s", {std::string("b")}),
            (std::vector<std::string>{"--utf8", "--to", "--attach", "--subject", "s", "--body", "b"}));
}

TEST(ComposeEmailCommand, AnswersTheRequestsAttachmentPathsExactly) {
  const auto folder = base::tempfile::TempDir::create("mail");
  const auto file = (folder / "a.log").string();
  { std::ofstream(file) << "x"; }
  platform::ui::testing::ScopedEnvironment environment;
  environment.set("ZYV_MAIL_TOOL", fakeTool("fake-mail").string());
  environment.set("FAKE_MAIL_MODE", "ok");
  // The same file is listed twice on purpose: the answer must repeat the paths as they were given,
  // without merging duplicates. The file has to exist, since a missing attachment would be an
  // error.
  const auto request = ComposeEmailRequest::fromJSON(base::json::parse(
      R"({"recipient":"a@example.org","subject":"s","body":"b","attachmentPaths":[")" + file + R"(",")" + file +
      R"("]})"));
  EXPECT_EQ(composeEmail(request).toJSON(), base::json::parse(R"({"attachmentPaths":[")" + file + R"(",")" + file + R"("]})"));

  // attachmentPaths is required, so a mail without files has to send an empty list.
  EXPECT_THROW(ComposeEmailRequest::fromJSON(base::json::parse(R"({"recipient":"a","subject":"s","body":"b"})")),
               base::json::DecodingError);
}

}  // namespace
}  // namespace zyvocr
