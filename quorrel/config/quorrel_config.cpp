#include "quorrel/config/quorrel_config.h"

#include <algorithm>
#include <thread>

namespace quorrel::config {

std::size_t QuorrelConfig::default_num_workers() {
  // One processor is left to the caller's own thread; 0 means the count is unknown.
  const std::size_t processors = std::thread::hardware_concurrency();
  return std::max<std::size_t>(processors, 2) - 1;
}

}  // namespace quorrel::config
