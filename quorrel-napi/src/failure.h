// How failures reach JavaScript: a `JsFailure` carries a Node-API status and a message, and becomes
// an Error whose `code` is the status's name. Conversions throw it; the callbacks (callback.h) and
// the asynchronous calls (async_call.h) turn it, and the library's errors, into thrown Errors or
// rejected promises. A library error's Error also carries `kind`, the library error's variant
// ("Pdf", "Io", ...), and, where the cause has a name, `reason`: the PDFium error ("FileNotFound",
// "PasswordRequired", ...) of a Pdf error, the errno name ("ENOENT", "EISDIR", ...) of an Io one.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "quorrel-napi/src/napi.h"

namespace quorrel_napi {

// "Ok", "InvalidArg", ... for the statuses 0 to 22; "Unknown" for any other.
std::string_view status_name(napi_status status);

class JsFailure : public std::exception {
 public:
  JsFailure(napi_status status, std::string message) : status_(status), message_(std::move(message)) {}
  // An Error with no `code` at all.
  static JsFailure without_code(std::string message);

  napi_status status() const { return status_; }
  bool has_code() const { return hasCode_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // Names the property whose reading failed: " on Record.property"; enclosing records add theirs
  // after, so the innermost property comes first.
  void add_context(std::string_view record, std::string_view property);

  // The `kind` and `reason` properties of a library failure; empty for none.
  const std::string& kind() const { return kind_; }
  const std::string& reason() const { return reason_; }

 private:
  friend JsFailure generic_failure_of(const std::exception& error);
  napi_status status_;
  std::string message_;
  bool hasCode_ = true;
  std::string kind_;
  std::string reason_;
};

// Throws a JsFailure with the status and Node-API's own text for it unless `status` is napi_ok.
void check(napi_env env, napi_status status);

// The "GenericFailure" failure of a check the binding makes itself.
JsFailure generic_failure(std::string message);
// The "GenericFailure" failure of an exception from the library or of a fault: its text, and the
// `kind` and `reason` of a library error (a PDFium that cannot be loaded is a Pdf error whose
// reason is "LibraryUnavailable").
JsFailure generic_failure_of(const std::exception& error);

// The Error object of a failure: message and, unless it has none, `code`.
napi_value make_error(napi_env env, const JsFailure& failure);

// Throws the failure into JavaScript, unless a JavaScript exception is already pending (one that
// JavaScript code raised during a conversion), which is then thrown unchanged instead.
void throw_failure(napi_env env, const JsFailure& failure);

// The pending JavaScript exception, taken and cleared; null when none is pending.
napi_value take_pending_exception(napi_env env);

}  // namespace quorrel_napi
