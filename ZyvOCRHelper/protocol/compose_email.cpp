/*
 * Turns an asynchronous mail-sharing service into one blocking call. compose() checks its input,
 * arms a start-up timer, posts the sharing work and then runs its own event loop. Delegate reports
 * and the timer all end in record(), which stores an outcome and stops the loop, after which
 * compose() returns or throws. Reports are moved onto the loop before they touch the shared timer
 * and result, so those members need no lock.
 */
#include "ZyvOCRHelper/protocol/compose_email.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/appkit/mail_service.h"

namespace zyvocr {

namespace json = base::json;
namespace appkit = platform::appkit;

ComposeEmailRequest ComposeEmailRequest::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::string>("recipient"), o.required<std::string>("subject"), o.required<std::string>("body"),
          o.required<std::vector<std::string>>("attachmentPaths")};
}

json::Value ComposeEmailRequest::toJSON() const {
  return json::ObjectBuilder()
      .set("recipient", recipient)
      .set("subject", subject)
      .set("body", body)
      .set("attachmentPaths", attachmentPaths)
      .build();
}

ComposeEmailResponse ComposeEmailResponse::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::vector<std::string>>("attachmentPaths")};
}

json::Value ComposeEmailResponse::toJSON() const {
  return json::ObjectBuilder().set("attachmentPaths", attachmentPaths).build();
}

ZyvOCREmailComposer::ServiceFactory ZyvOCREmailComposer::defaultServiceFactory() {
  // The environment is read each time the factory is called, so once per compose() that gets past
  // the attachment check.
  return [] { return appkit::makeComposeEmailService(appkit::MailToolConfiguration::fromEnvironment()); };
}

ZyvOCREmailComposer::ZyvOCREmailComposer(std::chrono::duration<double> startupTimeout, ServiceFactory serviceFactory)
    : serviceFactory_(std::move(serviceFactory)), startupTimeout_(startupTimeout) {}

ZyvOCREmailComposer::~ZyvOCREmailComposer() {
  // A service is still held here only if compose() was left by an exception after storing it;
  // detaching keeps it from calling a composer that is going away.
  if (service_) service_->setDelegate(nullptr);
}

void ZyvOCREmailComposer::compose(const std::string& recipient, const std::string& subject, const std::string& body,
                                  const std::vector<std::string>& attachmentPaths) {
  // 1. Every attachment must exist (a folder does); the paths are used as given.
  std::string missing;
  for (const auto& path : attachmentPaths) {
    std::error_code error;
    // The error_code form does not throw on a file system error: a path that cannot be examined
    // counts as missing, and the loop goes on so that one message names them all, as in "a.txt,
    // b.txt".
    if (std::filesystem::exists(path, error)) continue;
    if (!missing.empty()) missing += ", ";
    missing += path;
  }
  if (!missing.empty()) {
    throw EmailComposerError(EmailComposerError::missingAttachments,
                             "Could not attach missing diagnostics files: " + missing);
  }

  // 2. (The helper has no Dock icon or menu bar to give up on this system.)
  // 3. The body first, then the files in request order.
  std::vector<appkit::SharingItem> items{body};
  for (const auto& path : attachmentPaths) items.emplace_back(std::filesystem::path(path));

  // 4.
  auto service = serviceFactory_ ? serviceFactory_() : nullptr;
  // An empty factory, a null service and a service that refuses these items all end in the same
  // error, before any member has changed.
  if (!service || !service->canPerform(items)) {
    throw EmailComposerError(EmailComposerError::serviceUnavailable,
                             "No macOS email sharing service is available. Use Save Report to attach the "
                             "diagnostics to an email manually.");
  }

  // 5.
  service_ = std::move(service);
  // An outcome left from an earlier compose() would make record() ignore the new one, so it is
  // cleared before anything can report.
  result_.reset();
  service_->setDelegate(this);
  service_->recipients = {recipient};
  service_->subject = subject;

  // 6. Whole milliseconds, at least one: a deadline of zero still lets the loop start first.
  const auto milliseconds = std::max(1.0, std::ceil(startupTimeout_.count() * 1000.0));
  startupDeadline_ = loop_.scheduleTimer(
      std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(milliseconds, 1e15))),
      [this] { timedOut(); });

  // 7.
  loop_.post([this, items] {
    try {
      service_->perform(items);
    } catch (...) {
      record({std::current_exception()});
    }
  });

  // 8.
  loop_.run();

  // 9.
  if (startupDeadline_) startupDeadline_->invalidate();
  startupDeadline_.reset();
  service_->setDelegate(nullptr);
  service_.reset();
  // The loop can also end without record() having run; that must not pass for success.
  if (!result_) {
    throw EmailComposerError(EmailComposerError::stoppedBeforeCompleting,
                             "The email sharing service stopped before completing. Use Save Report to attach the "
                             "diagnostics to an email manually.");
  }
  if (result_->error) std::rethrow_exception(result_->error);
}

void ZyvOCREmailComposer::sharingServiceWillShareItems(appkit::SharingService&,
                                                       const std::vector<appkit::SharingItem>&) {
  loop_.perform([this] {
    // Sharing has started: from now on no time limit applies.
    if (startupDeadline_) startupDeadline_->invalidate();
    startupDeadline_.reset();
  });
}

void ZyvOCREmailComposer::sharingServiceDidShareItems(appkit::SharingService&, const std::vector<appkit::SharingItem>&) {
  loop_.perform([this] { record({}); });
}

void ZyvOCREmailComposer::sharingServiceDidFailToShareItems(appkit::SharingService&,
                                                            const std::vector<appkit::SharingItem>&,
                                                            std::exception_ptr error) {
  // The exception pointer is captured by value because the parameter may be gone by the time the
  // loop runs this.
  loop_.perform([this, error] { record({error}); });
}

void ZyvOCREmailComposer::timedOut() {
  record({std::make_exception_ptr(EmailComposerError(
      EmailComposerError::startNotConfirmed,
      "macOS did not confirm starting email sharing. Check your mail app; a draft may already be open. You can "
      "also use Save Report to attach the diagnostics to an email manually."))});
}

void ZyvOCREmailComposer::record(Outcome outcome) {
  // Later outcomes are dropped: if the timer fires at 30 s and a success report follows, compose()
  // still throws startNotConfirmed.
  if (result_) return;
  result_ = std::move(outcome);
  loop_.stop();
}

ComposeEmailResponse composeEmail(const ComposeEmailRequest& request) {
  ZyvOCREmailComposer composer;
  composer.compose(request.recipient, request.subject, request.body, request.attachmentPaths);
  // Reached only when compose() returned normally, so an answer means that sharing was reported as
  // done.
  return {request.attachmentPaths};
}

}  // namespace zyvocr
