// Members that are registered with their arguments converted, but whose work this build does not
// do yet: they fail with "GenericFailure" and "<member> is not available in this build.".
#pragma once

#include <string>
#include <string_view>

#include "quorrel-napi/src/failure.h"

namespace quorrel_napi {

[[noreturn]] inline void fail_not_available(std::string_view member) {
  throw generic_failure(std::string(member) + " is not available in this build.");
}

}  // namespace quorrel_napi
