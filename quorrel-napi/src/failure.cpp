#include "quorrel-napi/src/failure.h"

#include <array>
#include <cstddef>

namespace quorrel_napi {

std::string_view status_name(napi_status status) {
  // In the order of the status codes 0 to 22.
  static constexpr std::array<std::string_view, 23> kNames = {
      "Ok", "InvalidArg", "ObjectExpected", "StringExpected", "NameExpected", "FunctionExpected",
      "NumberExpected", "BooleanExpected", "ArrayExpected", "GenericFailure", "PendingException", "Cancelled",
      "EscapeCalledTwice", "HandleScopeMismatch", "CallbackScopeMismatch", "QueueFull", "Closing",
      "BigintExpected", "DateExpected", "ArrayBufferExpected", "DetachableArraybufferExpected", "WouldDeadlock",
      "NoExternalBuffersAllowed"};
  const auto index = static_cast<std::size_t>(status);
  return index < kNames.size() ? kNames[index] : std::string_view("Unknown");
}

JsFailure JsFailure::without_code(std::string message) {
  JsFailure failure(napi_generic_failure, std::move(message));
  failure.hasCode_ = false;
  return failure;
}

void JsFailure::add_context(std::string_view record, std::string_view property) {
  message_.append(" on ").append(record).append(".").append(property);
}

void check(napi_env env, napi_status status) {
  if (status == napi_ok) return;
  const napi_extended_error_info* info = nullptr;
  std::string message = "Node-API call failed";
  if (napi_get_last_error_info(env, &info) == napi_ok && info != nullptr && info->error_message != nullptr) {
    message = info->error_message;
  }
  throw JsFailure(status, std::move(message));
}

JsFailure generic_failure(std::string message) { return JsFailure(napi_generic_failure, std::move(message)); }

napi_value make_error(napi_env env, const JsFailure& failure) {
  napi_value message = nullptr;
  check(env, napi_create_string_utf8(env, failure.message().data(), failure.message().size(), &message));
  napi_value code = nullptr;
  if (failure.has_code()) {
    const std::string_view name = status_name(failure.status());
    check(env, napi_create_string_utf8(env, name.data(), name.size(), &code));
  }
  napi_value error = nullptr;
  check(env, napi_create_error(env, code, message, &error));
  return error;
}

void throw_failure(napi_env env, const JsFailure& failure) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) return;
  try {
    napi_throw(env, make_error(env, failure));
  } catch (const JsFailure&) {
    // The Error could not even be made (the environment is going away); nothing more can be said.
  }
}

napi_value take_pending_exception(napi_env env) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok || !pending) return nullptr;
  napi_value exception = nullptr;
  if (napi_get_and_clear_last_exception(env, &exception) != napi_ok) return nullptr;
  return exception;
}

}  // namespace quorrel_napi
