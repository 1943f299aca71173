#include "quorrel-napi/src/runtime.h"

#include <dlfcn.h>

#include <cstddef>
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

}  // namespace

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
  pool_locked(s).spawn(std::move(job));
}

}  // namespace quorrel_napi::runtime
