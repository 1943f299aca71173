#include "quorrel-napi/src/async_call.h"

#include <cstdint>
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
  napi_ref parts = nullptr;  // the array the parts written so far went into, once there is one
  std::uint32_t part_count = 0;
  std::optional<JsFailure> part_failure;  // the first part that could not be written
};

// What the task's thread hands to the JavaScript thread: one part of the value, or the task's end
// (its writer or its failure).
struct Outcome {
  PartWriter part;
  PartsWriter writer;
  std::optional<JsFailure> failure;
};

// The array of the call's parts, made on first use.
napi_value parts_array(napi_env env, Pending& pending) {
  napi_value array = nullptr;
  if (pending.parts != nullptr) {
    check(env, napi_get_reference_value(env, pending.parts, &array));
    return array;
  }
  check(env, napi_create_array(env, &array));
  check(env, napi_create_reference(env, array, 1, &pending.parts));
  return array;
}

void write_part(napi_env env, Pending& pending, const PartWriter& part) {
  if (pending.part_failure) return;
  try {
    const napi_value array = parts_array(env, pending);
    check(env, napi_set_element(env, array, pending.part_count, part(env)));
    ++pending.part_count;
  } catch (const JsFailure& failure) {
    take_pending_exception(env);
    pending.part_failure = failure;
  } catch (const std::exception& error) {
    pending.part_failure = generic_failure(error.what());
  }
}

// The value for `outcome`, or the Error (second) the promise is rejected with.
std::pair<napi_value, bool> settle_value(napi_env env, Pending& pending, Outcome& outcome) {
  if (outcome.failure) return {make_error(env, *outcome.failure), false};
  if (pending.part_failure) return {make_error(env, *pending.part_failure), false};
  try {
    return {outcome.writer(env, parts_array(env, pending)), true};
  } catch (const JsFailure& failure) {
    if (napi_value error = take_pending_exception(env)) return {error, false};
    return {make_error(env, failure), false};
  } catch (const std::exception& error) {
    return {make_error(env, generic_failure(error.what())), false};
  }
}

void drop_reference(napi_env env, napi_ref& reference) {
  if (reference == nullptr) return;
  napi_delete_reference(env, reference);
  reference = nullptr;
}

// Lets go of a settled task's promise, of the reference that kept its object alive and of its parts.
void forget(napi_env env, Pending& pending) {
  pending.deferred = nullptr;
  drop_reference(env, pending.self);
  drop_reference(env, pending.parts);
}

// Runs on the JavaScript thread with a part or the task's outcome; `env` is null when the
// environment is going away, and then it is only dropped.
void settle(napi_env env, napi_value, void* context, void* data) {
  std::unique_ptr<Outcome> outcome(static_cast<Outcome*>(data));
  if (env == nullptr || outcome == nullptr) return;
  auto* pending = static_cast<Pending*>(context);
  if (outcome->part) {
    write_part(env, *pending, outcome->part);
    return;
  }
  try {
    auto [value, resolved] = settle_value(env, *pending, *outcome);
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

void finalize(napi_env env, void* data, void*) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  if (env != nullptr) drop_reference(env, pending->parts);
  std::lock_guard lock(pending->gate->mutex);
  pending->gate->closed = true;
}

void deliver(const std::shared_ptr<Gate>& gate, napi_threadsafe_function function, std::unique_ptr<Outcome> outcome) {
  std::lock_guard lock(gate->mutex);
  if (gate->closed) return;
  if (napi_call_threadsafe_function(function, outcome.get(), napi_tsfn_nonblocking) == napi_ok) outcome.release();
  napi_release_threadsafe_function(function, napi_tsfn_release);
}

// Hands one part to the JavaScript thread without waiting for it; dropped once the environment
// is gone.
void post_part(const std::shared_ptr<Gate>& gate, napi_threadsafe_function function, PartWriter part) {
  auto message = std::make_unique<Outcome>();
  message->part = std::move(part);
  std::lock_guard lock(gate->mutex);
  if (gate->closed) return;
  if (napi_call_threadsafe_function(function, message.get(), napi_tsfn_nonblocking) == napi_ok) message.release();
}

std::unique_ptr<Outcome> run(const PartsTask& task, const PostPart& post) {
  auto outcome = std::make_unique<Outcome>();
  try {
    outcome->writer = task(post);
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
  return start_task_with_parts(env, self, [task = std::move(task)](const PostPart&) -> PartsWriter {
    Writer writer = task();
    if (!writer) return {};
    return [writer = std::move(writer)](napi_env js, napi_value) { return writer(js); };
  });
}

napi_value start_task_with_parts(napi_env env, napi_value self, PartsTask task) {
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
    runtime::spawn([gate, function, task = std::move(task)] {
      const PostPart post = [&gate, function](PartWriter part) { post_part(gate, function, std::move(part)); };
      deliver(gate, function, run(task, post));
    });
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
