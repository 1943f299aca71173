/*
 * Feeds arbitrary bytes to read_shard through an in-memory stream, so a crash or an escaping
 * exception ends the fuzzing run.
 */
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "quorrel/font_db_resolver/shard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  quorrel::font_db_resolver::read_shard(in);
  return 0;
}
