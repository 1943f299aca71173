#include <cstddef>
#include <cstdint>
#include <span>

#include "quorrel/font_cmap/font_cmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto map = quorrel::font_cmap::reverse_cmap(std::span(data, size));
  if (map && map->empty()) {
    __builtin_trap();  // an empty map is reported as none
  }
  return 0;
}
