/*
 * Evaluates a debug switch on its first read and defines the process-wide switches.
 */
#include "quorrel/markdown_layout/flags/flags.h"

#include "base/trace/switches.h"

namespace quorrel::markdown_layout::flags {

bool Switch::on() const {
  // call_once also orders the write of value_ before every return, so the plain bool needs no
  // lock.
  std::call_once(once_, [this] {
    value_ = lookup_ == nullptr ? zyvocr::base::trace::switchIsSet(variable_)
                                : zyvocr::base::trace::switchIsSet(variable_, lookup_);
  });
  return value_;
}

// constinit rules out dynamic initialization, so other static initializers may read these.
constinit Switch DEBUG_MD{"QUORREL_DEBUG_MD"};
constinit Switch DEBUG_RULED{"QUORREL_DEBUG_RULED"};
constinit Switch DEBUG_TABLE{"QUORREL_DEBUG_TABLE"};
constinit Switch DEBUG_GUTTER{"QUORREL_DEBUG_GUTTER"};
constinit Switch DEBUG_CROSS_REGION{"QUORREL_DEBUG_CROSS_REGION"};

}  // namespace quorrel::markdown_layout::flags
