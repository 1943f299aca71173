// The anchor a projected item or line ends up with on the character grid. The values are fixed:
// they travel as small integers in projected items and lines.
#pragma once

#include <cstdint>

namespace quorrel::types {

enum class Anchor : std::uint8_t {
  Left = 0,
  Right = 1,
  Center = 2,
  Floating = 3,
};

}  // namespace quorrel::types
