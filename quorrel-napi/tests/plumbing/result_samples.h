// The plumbing module's exports over the result records: native samples converted and written as
// the add-on's members write their results.
#pragma once

#include <vector>

#include "quorrel-napi/src/napi.h"

namespace quorrel_napi::testing {

struct PlumbingExport {
  const char* name;
  napi_callback function;
};

std::vector<PlumbingExport> result_sample_exports();

}  // namespace quorrel_napi::testing
