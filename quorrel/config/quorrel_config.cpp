#include "quorrel/config/quorrel_config.h"

#include <algorithm>
#include <string>
#include <thread>

#include "quorrel/error/error.h"

namespace quorrel::config {

void check_num_workers(std::uint64_t num_workers) {
  if (num_workers <= kMaxNumWorkers) return;
  throw error::QuorrelError(error::QuorrelError::Kind::InvalidConfig,
                            "numWorkers must be at most " + std::to_string(kMaxNumWorkers) + " (got " +
                                std::to_string(num_workers) + ")");
}

std::size_t num_workers_for_processors(std::size_t processors) {
  // One processor is left to the caller's own thread.
  return std::max<std::size_t>(processors, 2) - 1;
}

std::size_t QuorrelConfig::default_num_workers() {
  // 0 when the count is unknown.
  return num_workers_for_processors(std::thread::hardware_concurrency());
}

}  // namespace quorrel::config
