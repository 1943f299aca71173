#include "quorrel-napi/src/runtime.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <uv.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/threadpool/threadpool.h"
#include "quorrel-napi/src/failure.h"

namespace quorrel_napi::runtime {
namespace {

using zyvocr::base::threadpool::BlockingPool;

// Member tasks block (on the PDFium lock, on recognitions), so the cap is generous: a queue of
// calls must not starve.
constexpr std::size_t kTaskThreads = 64;

struct State {
  std::mutex mutex;
  std::size_t environments = 0;
  std::unique_ptr<BlockingPool> pool;
};

// Tasks spawned and not yet finished, in every environment.
std::atomic<std::size_t> gTasksInFlight{0};

State& state() {
  static State instance;
  return instance;
}

BlockingPool& pool_locked(State& s) {
  if (!s.pool) s.pool = std::make_unique<BlockingPool>(kTaskThreads);
  return *s.pool;
}

// The clean-up hook of one environment. The last one stops the pool: idle threads leave at once;
// a task still running (its environment's promises can no longer settle) finishes on its own, the
// pool going away after it on a thread of its own, so tearing down never waits for a task.
void detach(void*) {
  std::unique_ptr<BlockingPool> retired;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.environments > 0) --s.environments;
    if (s.environments > 0) return;
    retired = std::move(s.pool);
  }
  if (!retired) return;
  try {
    std::thread([pool = std::move(retired)]() mutable { pool.reset(); }).detach();
  } catch (const std::system_error&) {
    // No thread for the wait: the lambda that held the pool is gone, and its pool waited here.
  }
}

// Node unloads an add-on when the worker that loaded it last exits, which would pull the code from
// under a task still running on a pool thread. Once loaded, the add-on therefore stays for the
// process's lifetime.
void keep_loaded() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&keep_loaded), &info) == 0 || info.dli_fname == nullptr) return;
  // The handle is never closed on purpose.
  dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// Run by the C library's exit, before the exit handlers registered earlier (the libraries' own
// clean-up among them): with work in flight, the process ends here.
void end_without_waiting(int status, void*) {
  if (gTasksInFlight.load() == 0 && !zyvocr::base::threadpool::blockingPoolBusy()) return;
  std::fflush(nullptr);
  uv_tty_reset_mode();
  ::_exit(status);
}

bool on_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

// The main thread's process emits "exit" just before the C library's exit; only from then on is the
// handler sure to run before the clean-up of every library a task may still be inside.
napi_value on_process_exit(napi_env, napi_callback_info) {
  static std::once_flag registered;
  std::call_once(registered, [] { ::on_exit(end_without_waiting, nullptr); });
  return nullptr;
}

}  // namespace

void watch_exit(napi_env env) {
  static std::atomic<bool> watching{false};
  if (!on_main_thread() || watching.exchange(true)) return;
  try {
    napi_value global = nullptr;
    napi_value process = nullptr;
    napi_value on = nullptr;
    napi_value event = nullptr;
    napi_value listener = nullptr;
    check(env, napi_get_global(env, &global));
    check(env, napi_get_named_property(env, global, "process", &process));
    check(env, napi_get_named_property(env, process, "on", &on));
    check(env, napi_create_string_utf8(env, "exit", NAPI_AUTO_LENGTH, &event));
    check(env, napi_create_function(env, "quorrelNapiExit", NAPI_AUTO_LENGTH, on_process_exit, nullptr, &listener));
    napi_value arguments[] = {event, listener};
    check(env, napi_call_function(env, process, on, 2, arguments, nullptr));
  } catch (const JsFailure&) {
    // A host without Node's process object: its exit waits for the work, as it did.
    take_pending_exception(env);
  }
}

void attach(napi_env env) {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.environments++ == 0) keep_loaded();
  }
  const napi_status status = napi_add_env_cleanup_hook(env, detach, nullptr);
  if (status != napi_ok) {
    detach(nullptr);
    check(env, status);
  }
}

void spawn(std::function<void()> job) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  ++gTasksInFlight;
  try {
    pool_locked(s).spawn([job = std::move(job)]() mutable {
      {
        // The job's captures go with it, before it stops counting as in flight.
        const std::function<void()> run = std::move(job);
        run();
      }
      --gTasksInFlight;
    });
  } catch (...) {
    --gTasksInFlight;
    throw;
  }
}

}  // namespace quorrel_napi::runtime
