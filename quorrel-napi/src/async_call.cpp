#include "quorrel-napi/src/async_call.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quorrel-napi/src/failure.h"
#include "quorrel-napi/src/runtime.h"

namespace quorrel_napi {
namespace {

constexpr const char* kFaultText = "The asynchronous task faulted without a message.";

// Whether the thread-safe function still exists. Node-API deletes it when its environment is torn
// down even while a task holds it, so the task calls it only under this lock and only while open;
// its finaliser closes the gate under the same lock.
struct Gate {
  std::mutex mutex;
  bool closed = false;
};

// The JavaScript side of one call, owned by its thread-safe function.
struct Pending {
  napi_deferred deferred = nullptr;
  napi_ref self = nullptr;
  std::shared_ptr<Gate> gate;
};

struct Outcome {
  Writer writer;
  std::optional<JsFailure> failure;
};

// The value for `outcome`, or the Error (second) the promise is rejected with.
std::pair<napi_value, bool> settle_value(napi_env env, Outcome& outcome) {
  if (outcome.failure) return {make_error(env, *outcome.failure), false};
  try {
    return {outcome.writer(env), true};
  } catch (const JsFailure& failure) {
    if (napi_value pending = take_pending_exception(env)) return {pending, false};
    return {make_error(env, failure), false};
  } catch (const std::exception& error) {
    return {make_error(env, generic_failure(error.what())), false};
  }
}

// Lets go of a settled task's promise and of the reference that kept its object alive.
void forget(napi_env env, Pending& pending) {
  pending.deferred = nullptr;
  if (pending.self != nullptr) {
    napi_delete_reference(env, pending.self);
    pending.self = nullptr;
  }
}

// Runs on the JavaScript thread with the task's outcome; `env` is null when the environment is
// going away, and then the outcome is only dropped.
void settle(napi_env env, napi_value, void* context, void* data) {
  std::unique_ptr<Outcome> outcome(static_cast<Outcome*>(data));
  if (env == nullptr || outcome == nullptr) return;
  auto* pending = static_cast<Pending*>(context);
  try {
    auto [value, resolved] = settle_value(env, *outcome);
    if (resolved) {
      check(env, napi_resolve_deferred(env, pending->deferred, value));
    } else {
      check(env, napi_reject_deferred(env, pending->deferred, value));
    }
  } catch (...) {
    // Not even an Error could be made (the environment is closing, or memory ran out); nothing may
    // leave a Node-API callback.
  }
  forget(env, *pending);
}

void finalize(napi_env, void* data, void*) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::lock_guard lock(pending->gate->mutex);
  pending->gate->closed = true;
}

void deliver(const std::shared_ptr<Gate>& gate, napi_threadsafe_function function, std::unique_ptr<Outcome> outcome) {
  std::lock_guard lock(gate->mutex);
  if (gate->closed) return;
  if (napi_call_threadsafe_function(function, outcome.get(), napi_tsfn_nonblocking) == napi_ok) outcome.release();
  napi_release_threadsafe_function(function, napi_tsfn_release);
}

std::unique_ptr<Outcome> run(const Task& task) {
  auto outcome = std::make_unique<Outcome>();
  try {
    outcome->writer = task();
  } catch (const JsFailure& failure) {
    outcome->failure = failure;
  } catch (const std::exception& error) {
    // A library error shows its own text and kind; a fault its text, when it has one.
    outcome->failure = std::string_view(error.what()).empty() ? generic_failure(kFaultText) : generic_failure_of(error);
  } catch (...) {
    outcome->failure = generic_failure(kFaultText);
  }
  if (!outcome->failure && !outcome->writer) outcome->failure = generic_failure(kFaultText);
  return outcome;
}

}  // namespace

napi_value start_task(napi_env env, napi_value self, Task task) {
  runtime::watch_exit(env);
  auto pending = std::make_unique<Pending>();
  pending->gate = std::make_shared<Gate>();
  if (self != nullptr) check(env, napi_create_reference(env, self, 1, &pending->self));
  // From here on, a failure must let go of the reference again.
  const auto drop_self = [&] {
    if (pending->self != nullptr) napi_delete_reference(env, pending->self);
  };
  napi_value promise = nullptr;
  napi_threadsafe_function function = nullptr;
  try {
    check(env, napi_create_promise(env, &pending->deferred, &promise));
    napi_value name = nullptr;
    check(env, napi_create_string_utf8(env, "quorrel-napi task", NAPI_AUTO_LENGTH, &name));
    check(env, napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, pending.get(), finalize,
                                               pending.get(), settle, &function));
  } catch (...) {
    drop_self();
    throw;
  }
  Pending* owned = pending.release();  // the thread-safe function's finaliser owns it now
  std::shared_ptr<Gate> gate = owned->gate;
  try {
    runtime::spawn([gate, function, task = std::move(task)] { deliver(gate, function, run(task)); });
  } catch (const std::exception& error) {
    // No thread for the task: reject now and let the thread-safe function go.
    try {
      napi_reject_deferred(env, owned->deferred, make_error(env, generic_failure(error.what())));
    } catch (const JsFailure&) {
    }
    forget(env, *owned);
    napi_release_threadsafe_function(function, napi_tsfn_release);
  }
  return promise;
}

}  // namespace quorrel_napi
