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

// A task whose value is written in parts as they are ready, so that a long result is never held
// whole on the native side: each part the task posts (from its pool thread) is written on the
// JavaScript thread as soon as that thread is free, appended to an array, and let go of; the task's
// writer then gets that array (empty when nothing was posted) to put into its value. Parts are
// written in the order posted, all before the writer runs. A part that fails to be written rejects
// the promise with its failure once the task is done; the parts after it are dropped unwritten.
using PartWriter = std::function<napi_value(napi_env)>;
using PostPart = std::function<void(PartWriter)>;
using PartsWriter = std::function<napi_value(napi_env, napi_value parts)>;
using PartsTask = std::function<PartsWriter(const PostPart&)>;
napi_value start_task_with_parts(napi_env env, napi_value self, PartsTask task);

}  // namespace quorrel_napi
