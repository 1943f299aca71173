// The add-on's task pool: the threads its asynchronous members run on. It is a second instance of
// the process's blocking-pool kind (threads started on demand up to a cap, idle ones leaving), kept
// apart from the process's blocking pool so that tasks waiting on recognitions never take the
// threads the recognitions need. One pool serves every Node environment (the main thread and
// workers) that loaded the add-on; it is made on first use and stopped when the last of them is
// torn down.
//
// The process's exit (`process.exit`) does not wait for work in flight: with a task or a
// recognition still running, the exit ends the process at once, after flushing the C streams and
// putting the terminal back in its normal mode, and runs no further exit handlers. Waiting would
// take as long as the work (a recognition cannot be interrupted), and letting the exit tear down
// the libraries under a running task crashes it.
#pragma once

#include <functional>

#include "quorrel-napi/src/napi.h"

namespace quorrel_napi::runtime {

// Counts `env` as a user of the pool and registers the clean-up hook that lets it go. Starts
// nothing.
void attach(napi_env env);

// Runs `job` on a pool thread. Jobs must not throw. Throws std::system_error when no thread can run
// it.
void spawn(std::function<void()> job);

// Lets the process's exit skip waiting for work in flight (see above). Call on the JavaScript thread
// before the first task of `env`; watches the main thread's process only.
void watch_exit(napi_env env);

}  // namespace quorrel_napi::runtime
