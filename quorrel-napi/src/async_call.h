// Asynchronous members: the task runs on the add-on's task pool and a promise settles with its
// outcome on the JavaScript thread.
#pragma once

#include <functional>

#include "quorrel-napi/src/napi.h"

namespace quorrel_napi {

// Makes the task's JavaScript value; runs on the JavaScript thread and may throw JsFailure.
using Writer = std::function<napi_value(napi_env)>;
// The task itself, run on a pool thread: it returns the writer of its value or throws. A JsFailure
// keeps its status; a library error (QuorrelError) or any other exception rejects with
// "GenericFailure" and its text.
using Task = std::function<Writer()>;

// Call after the arguments are converted (a conversion failure throws at the call). Keeps `self`
// (may be null) from being collected until the promise settles, starts `task` and returns the
// promise. When the environment is torn down first, the task still finishes and its outcome is
// dropped.
napi_value start_task(napi_env env, napi_value self, Task task);

}  // namespace quorrel_napi
