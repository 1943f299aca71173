// Function `searchItems(items, query, caseSensitive)`: the text search over text items JavaScript
// already holds, on the JavaScript thread.
#pragma once

#include "quorrel-napi/src/napi.h"

namespace quorrel_napi {

napi_value define_search_items(napi_env env);

}  // namespace quorrel_napi
