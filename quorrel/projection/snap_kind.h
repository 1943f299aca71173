// The kind of anchor group an item snaps to on the character grid. The values are fixed: they are
// copied into projected items as small integers.
#pragma once

#include <cstdint>

namespace quorrel::projection {

enum class SnapKind : std::uint8_t {
  Left = 0,
  Right = 1,
  Center = 2,
};

}  // namespace quorrel::projection
