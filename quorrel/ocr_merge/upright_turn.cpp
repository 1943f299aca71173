#include "quorrel/ocr_merge/upright_turn.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/numeric/numeric.h"
#include "quorrel/projection/text_measure.h"
#include "quorrel/types/rect.h"

namespace quorrel::ocr_merge {
namespace {

namespace numeric = zyvocr::base::numeric;

constexpr std::uint64_t kMinCharacters = 20;
// The dominant turn must hold at least 7 of every 10 characters.
constexpr std::uint64_t kDominantTenths = 7;

// The quarter turn (0 to 3) nearest to a rotation in degrees.
std::size_t quarter_of(float rotation) {
  return numeric::roundedSaturatingCast<std::size_t>(numeric::euclideanRemainder(rotation, 360.0f) / 90) % 4;
}

// The box (x, y, width, height) on a page of width W and height H after the page turns by `turn`.
template <typename Box>
void turn_box(Box& box, int turn, float pageWidth, float pageHeight) {
  const float x = box.x;
  const float y = box.y;
  switch (turn) {
    case 90:
      box.x = pageHeight - types::far_edge(y, box.height);
      box.y = x;
      std::swap(box.width, box.height);
      break;
    case 180:
      box.x = pageWidth - types::far_edge(x, box.width);
      box.y = pageHeight - types::far_edge(y, box.height);
      break;
    case 270:
      box.x = y;
      box.y = pageWidth - types::far_edge(x, box.width);
      std::swap(box.width, box.height);
      break;
    default:
      break;
  }
}

}  // namespace

int turn_page_upright(types::Page& page) {
  std::array<std::uint64_t, 4> buckets{};
  for (const types::TextItem& item : page.textItems) {
    buckets[quarter_of(item.rotation)] += projection::character_count(item.text);
  }
  std::uint64_t total = 0;
  std::size_t dominant = 0;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    total += buckets[i];
    if (buckets[i] >= buckets[dominant]) dominant = i;
  }
  if (total < kMinCharacters || dominant == 0 || buckets[dominant] * 10 < total * kDominantTenths) return 0;

  const int turn = static_cast<int>(dominant) * 90;
  for (types::TextItem& item : page.textItems) {
    turn_box(item, turn, page.width, page.height);
    // Each word moves with the same mapping and keeps its place inside the item.
    for (types::WordBox& word : item.words) turn_box(word, turn, page.width, page.height);
    item.rotation = 0;
  }
  if (turn != 180) std::swap(page.width, page.height);
  return turn;
}

}  // namespace quorrel::ocr_merge
