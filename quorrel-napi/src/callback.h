// The frame of every JavaScript-callable function: its arguments, a guard that turns every failure
// into a thrown Error, and native instances wrapped into (and recovered from) JavaScript objects.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel-napi/src/failure.h"
#include "quorrel-napi/src/napi.h"

namespace quorrel_napi {

struct CallInfo {
  napi_value self = nullptr;
  napi_value new_target = nullptr;  // null unless called with `new`
  std::vector<napi_value> args;     // as many as asked for, `undefined` where omitted
};

CallInfo call_info(napi_env env, napi_callback_info info, std::size_t count);

// Runs `body` and returns its value; a failure becomes the thrown Error (library errors with
// "GenericFailure" and their text) and the callback returns null.
template <typename Body>
napi_value guarded(napi_env env, Body&& body) noexcept {
  try {
    return body();
  } catch (const JsFailure& failure) {
    throw_failure(env, failure);
  } catch (const std::exception& error) {
    // quorrel::error::QuorrelError, or a fault with its own text.
    throw_failure(env, generic_failure_of(error));
  } catch (...) {
    throw_failure(env, generic_failure("The call failed without a message."));
  }
  return nullptr;
}

// The callback Node-API calls for a function `F(napi_env, napi_callback_info) -> napi_value`.
template <auto F>
napi_value callback(napi_env env, napi_callback_info info) {
  return guarded(env, [&] { return F(env, info); });
}

// A class whose members sit on its prototype as plain functions and accessors, writable (ignored by
// accessors), enumerable and configurable. They carry no receiver check of the engine's own, so a
// member called on a foreign object reaches unwrap_instance and fails with its message.
struct Member {
  const char* name;
  napi_callback method = nullptr;
  napi_callback getter = nullptr;
};
napi_value define_class(napi_env env, const char* name, napi_callback constructor,
                        std::initializer_list<Member> members);

// Ties `native` to `object` for the object's lifetime, tagged as `tag`'s class; tasks that hold
// their own share keep the native instance alive after the object is collected.
template <typename T>
void wrap_instance(napi_env env, napi_value object, const napi_type_tag& tag, std::shared_ptr<T> native) {
  auto holder = std::make_unique<std::shared_ptr<T>>(std::move(native));
  check(env, napi_wrap(
                 env, object, holder.get(),
                 [](napi_env, void* data, void*) {
                   std::unique_ptr<std::shared_ptr<T>> owned(static_cast<std::shared_ptr<T>*>(data));
                 },
                 nullptr, nullptr));
  holder.release();  // owned by the finalizer now
  check(env, napi_type_tag_object(env, object, &tag));
}

// Fails with "Failed to unwrap exclusive reference of `{class_name}` type from napi value" and the
// status napi_unwrap returned (InvalidArg for an object of another class).
void fail_unwrap(napi_status status, std::string_view class_name);

template <typename T>
std::shared_ptr<T> unwrap_instance(napi_env env, napi_value object, const napi_type_tag& tag,
                                   std::string_view class_name) {
  void* data = nullptr;
  const napi_status status = napi_unwrap(env, object, &data);
  if (status != napi_ok) fail_unwrap(status, class_name);
  bool tagged = false;
  if (napi_check_object_type_tag(env, object, &tag, &tagged) != napi_ok || !tagged) {
    fail_unwrap(napi_invalid_arg, class_name);
  }
  return *static_cast<std::shared_ptr<T>*>(data);
}

}  // namespace quorrel_napi
