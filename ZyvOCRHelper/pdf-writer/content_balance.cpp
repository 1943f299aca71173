/*
 * Runs once over the content and counts the open graphics states, text objects and marked-content
 * sequences. The operator callbacks share one state, which turns invalid for good as soon as a
 * counter leaves its range.
 */
#include "ZyvOCRHelper/pdf-writer/content_balance.h"

#include <cstdint>

#include "platform/quartz/content_scanner.h"

namespace zyvocr::ZyvOCRPdfContentBalance {
namespace {

using platform::quartz::ContentScanner;
using platform::quartz::OperatorTable;

struct State {
  std::int64_t graphicsDepth = 0;
  std::int64_t textDepth = 0;
  std::int64_t markedDepth = 0;
  bool valid = true;
};

// One counter step: the counter changes, and the state stays valid only while `allowed` holds for
// the new value. Once invalid, nothing changes any more.
void step(State& state, std::int64_t State::*counter, std::int64_t change, std::int64_t lowest,
          std::int64_t highest) {
  if (!state.valid) return;
  state.*counter += change;
  state.valid = state.*counter >= lowest && state.*counter <= highest;
}

}  // namespace

bool contentAllowsOverlay(std::string_view content) {
  State state;
  OperatorTable table;
  table.setCallback("q", [&state](ContentScanner&) { step(state, &State::graphicsDepth, 1, 0, maximumNesting); });
  table.setCallback("Q", [&state](ContentScanner&) { step(state, &State::graphicsDepth, -1, 0, maximumNesting); });
  // Text objects do not nest, so a second BT before an ET takes the counter to 2 and fails.
  table.setCallback("BT", [&state](ContentScanner&) { step(state, &State::textDepth, 1, 0, 1); });
  table.setCallback("ET", [&state](ContentScanner&) { step(state, &State::textDepth, -1, 0, 1); });
  // BMC and BDC share a counter because EMC closes either.
  const auto beginMarked = [&state](ContentScanner&) { step(state, &State::markedDepth, 1, 0, maximumNesting); };
  table.setCallback("BMC", beginMarked);
  table.setCallback("BDC", beginMarked);
  table.setCallback("EMC", [&state](ContentScanner&) { step(state, &State::markedDepth, -1, 0, maximumNesting); });
  ContentScanner scanner(content, table);
  const bool scanned = scanner.scan();
  // Both tests are needed: "Q q" ends at zero but dips to -1 on the way, while a lone "q" stays in
  // range but ends at 1.
  return scanned && state.valid && state.graphicsDepth == 0 && state.textDepth == 0 && state.markedDepth == 0;
}

}  // namespace zyvocr::ZyvOCRPdfContentBalance
