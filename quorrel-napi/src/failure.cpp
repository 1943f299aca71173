/*
 * Builds the Errors that JavaScript sees out of Node-API statuses and C++ exceptions. A failed
 * Node-API call leaves check as a JsFailure, while other exceptions are converted by
 * generic_failure_of, which looks at their dynamic type for a kind and a reason. Both meet in
 * make_error, which creates the Error object, and throw_failure hands that object to the engine.
 * An exception that JavaScript itself raised takes precedence and stays pending until
 * take_pending_exception removes it.
 */
#include "quorrel-napi/src/failure.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <utility>

#include "pdfium/library.h"
#include "quorrel/error/error.h"

namespace quorrel_napi {

std::string_view status_name(napi_status status) {
  // In the order of the status codes 0 to 22.
  static constexpr std::array<std::string_view, 23> kNames = {
      "Ok", "InvalidArg", "ObjectExpected", "StringExpected", "NameExpected", "FunctionExpected",
      "NumberExpected", "BooleanExpected", "ArrayExpected", "GenericFailure", "PendingException", "Cancelled",
      "EscapeCalledTwice", "HandleScopeMismatch", "CallbackScopeMismatch", "QueueFull", "Closing",
      "BigintExpected", "DateExpected", "ArrayBufferExpected", "DetachableArraybufferExpected", "WouldDeadlock",
      "NoExternalBuffersAllowed"};
  // A negative status turns into a huge index here, so the one comparison covers both ends: 9
  // gives "GenericFailure", while 23 and -1 give "Unknown".
  const auto index = static_cast<std::size_t>(status);
  return index < kNames.size() ? kNames[index] : std::string_view("Unknown");
}

// The status is still napi_generic_failure; only the cleared flag makes make_error leave `code`
// out.
JsFailure JsFailure::without_code(std::string message) {
  JsFailure failure(napi_generic_failure, std::move(message));
  failure.hasCode_ = false;
  return failure;
}

// Text is appended, so the order of calls is the order of reading: "top" of JsCropBox, then
// "cropBox" of JsQuorrelConfig, gives "... on JsCropBox.top on JsQuorrelConfig.cropBox".
void JsFailure::add_context(std::string_view record, std::string_view property) {
  message_.append(" on ").append(record).append(".").append(property);
}

void check(napi_env env, napi_status status) {
  if (status == napi_ok) return;
  const napi_extended_error_info* info = nullptr;
  std::string message = "Node-API call failed";
  // Ask before any other Node-API call on this environment, since the next one may overwrite the
  // error record. The text is copied into a std::string for the same reason, and the fallback
  // stays when there is none.
  if (napi_get_last_error_info(env, &info) == napi_ok && info != nullptr && info->error_message != nullptr) {
    message = info->error_message;
  }
  throw JsFailure(status, std::move(message));
}

JsFailure generic_failure(std::string message) { return JsFailure(napi_generic_failure, std::move(message)); }

namespace {

std::string_view kind_name(quorrel::error::QuorrelError::Kind kind) {
  using Kind = quorrel::error::QuorrelError::Kind;
  switch (kind) {
    case Kind::Pdf: return "Pdf";
    case Kind::Io: return "Io";
    case Kind::Json: return "Json";
    case Kind::Image: return "Image";
    case Kind::Ocr: return "Ocr";
    case Kind::Conversion: return "Conversion";
    case Kind::InvalidConfig: return "InvalidConfig";
    case Kind::Message: return "Message";
  }
  // Reached only by a value outside the enumerators. With no default label, compilers can still
  // warn when a new kind is not handled.
  return "Message";
}

// "ENOENT" for a system error code; empty for another category or an unnamed number.
std::string errno_name(const std::error_code& code) {
  // On Linux both standard categories number their errors as errno does; the same number in
  // another category means something else and would get a wrong name.
  if (code.category() != std::system_category() && code.category() != std::generic_category()) return {};
  const char* name = ::strerrorname_np(code.value());
  return name != nullptr ? name : std::string();
}

}  // namespace

// Only the text of a JsFailure passed in here would survive: its status becomes GenericFailure, so
// it has to be caught separately to keep its code.
JsFailure generic_failure_of(const std::exception& error) {
  const std::string text = error.what();
  JsFailure failure = generic_failure(text.empty() ? "The call failed without a message." : text);
  if (const auto* library = dynamic_cast<const quorrel::error::QuorrelError*>(&error)) {
    failure.kind_ = kind_name(library->kind());
    if (library->pdfium_error()) failure.reason_ = quorrel::pdfium::PdfiumError::name(library->pdfium_error()->kind());
    // Runs after the PDFium check, so an I/O code decides the reason if both are set, even when it
    // has no name and leaves the reason empty.
    if (library->io_error_code()) failure.reason_ = errno_name(*library->io_error_code());
  } else if (dynamic_cast<const quorrel::pdfium::LibraryInitFailure*>(&error) != nullptr) {
    failure.kind_ = kind_name(quorrel::error::QuorrelError::Kind::Pdf);
    failure.reason_ = quorrel::pdfium::PdfiumError::name(quorrel::pdfium::PdfiumError::Kind::LibraryUnavailable);
  }
  return failure;
}

napi_value make_error(napi_env env, const JsFailure& failure) {
  napi_value message = nullptr;
  check(env, napi_create_string_utf8(env, failure.message().data(), failure.message().size(), &message));
  // Node-API accepts a null code and then creates the Error without that property.
  napi_value code = nullptr;
  if (failure.has_code()) {
    const std::string_view name = status_name(failure.status());
    check(env, napi_create_string_utf8(env, name.data(), name.size(), &code));
  }
  napi_value error = nullptr;
  check(env, napi_create_error(env, code, message, &error));
  // The pairs refer to the failure's own strings without copying them. A missing file with an
  // ENOENT code ends up with code "GenericFailure", kind "Io" and reason "ENOENT".
  for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"kind", failure.kind()},
                                    std::pair<const char*, const std::string&>{"reason", failure.reason()}}) {
    if (value.empty()) continue;
    napi_value text = nullptr;
    check(env, napi_create_string_utf8(env, value.data(), value.size(), &text));
    check(env, napi_set_named_property(env, error, name, text));
  }
  return error;
}

void throw_failure(napi_env env, const JsFailure& failure) {
  bool pending = false;
  // Comes first because setting properties in make_error would fail while an exception is pending.
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) return;
  try {
    // Only marks the exception as pending: C++ carries on, and JavaScript sees it once the native
    // callback returns.
    napi_throw(env, make_error(env, failure));
  } catch (const JsFailure&) {
    // The Error could not even be made (the environment is going away); nothing more can be said.
  }
}

napi_value take_pending_exception(napi_env env) {
  bool pending = false;
  // Null also stands for a failed query, so callers cannot tell that from nothing pending.
  if (napi_is_exception_pending(env, &pending) != napi_ok || !pending) return nullptr;
  napi_value exception = nullptr;
  if (napi_get_and_clear_last_exception(env, &exception) != napi_ok) return nullptr;
  return exception;
}

}  // namespace quorrel_napi
