#include "quorrel/extract/dedup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/trace/switches.h"
#include "quorrel/types/tests/text_item_fixture.h"
#include "tests/support/scoped_env.h"

namespace quorrel::extract {
namespace {

using types::TextItem;

using types::testing::text_item;

std::vector<std::string> texts(const std::vector<TextItem>& items) {
  std::vector<std::string> out;
  for (const TextItem& i : items) out.push_back(i.text);
  return out;
}

struct Outcome {
  std::vector<std::string> kept;
  std::string trace;
};

Outcome run(std::vector<TextItem> items, bool trace = true) {
  ::testing::internal::CaptureStderr();
  dedup_overlapping_items(items, trace);
  return {texts(items), ::testing::internal::GetCapturedStderr()};
}

// Text drawn more than once at one place (fake bold, overprint) must come out once, as its last
// copy; text that only touches, is a small piece of a larger item, or is rotated must stay.
TEST(Dedup, RepeatedDrawingsKeepTheLastCopy) {
  struct Case {
    const char* note;
    std::vector<TextItem> items;
    std::vector<std::string> kept;
    std::string trace;
  };
  const std::vector<Case> cases = {
      {"identical copy",
       {text_item("Hello", 10, 20, 30, 12), text_item("Hello", 10, 20, 30, 12)},
       {"Hello"},
       "[extract-debug] DEDUP exact-match drop i=0 text='Hello' at (10.0,20.0 30x12) in favor of j=1 at "
       "(10.0,20.0 30x12) overlap_ratio=1.00\n"},
      {"three copies 0.2 apart",
       {text_item("Bold", 100, 100, 50, 10), text_item("Bold", 100.2f, 100, 50, 10),
        text_item("Bold", 100.4f, 100, 50, 10)},
       {"Bold"},
       "[extract-debug] DEDUP exact-match drop i=0 text='Bold' at (100.0,100.0 50x10) in favor of j=1 at "
       "(100.2,100.0 50x10) overlap_ratio=1.00\n"
       "[extract-debug] DEDUP exact-match drop i=1 text='Bold' at (100.2,100.0 50x10) in favor of j=2 at "
       "(100.4,100.0 50x10) overlap_ratio=1.00\n"},
      {"a letter inside a line",
       {text_item("Hello world", 0, 0, 100, 10), text_item("o", 20, 0, 5, 10)},
       {"Hello world", "o"},
       "[extract-debug] DEDUP skip (area ratio 20.0x) i=0 text='Hello world' j=1 text='o'\n"},
      {"different texts overlapping by 60 %",
       {text_item("abc", 0, 0, 10, 10), text_item("xyz", 4, 0, 10, 10)},
       {"xyz"},
       "[extract-debug] DEDUP overlap drop i=0 text='abc' at (0.0,0.0 10x10) in favor of j=1 text='xyz' at "
       "(4.0,0.0 10x10) overlap_ratio=0.60\n"},
      {"different texts overlapping by 50 %",
       {text_item("abc", 0, 0, 10, 10), text_item("xyz", 5, 0, 10, 10)},
       {"abc", "xyz"},
       ""},
      {"boxes that only touch", {text_item("a", 0, 0, 10, 10), text_item("a", 10, 0, 10, 10)}, {"a", "a"}, ""},
      {"45 degrees", {text_item("Seal", 5, 5, 20, 20, 45), text_item("Seal", 5, 5, 20, 20, 45)}, {"Seal", "Seal"}, ""},
      {"close to a quarter turn counts as upright",
       {text_item("Up", 5, 5, 20, 20, 271.5f), text_item("Up", 5, 5, 20, 20, -1.5f)},
       {"Up"},
       "[extract-debug] DEDUP exact-match drop i=0 text='Up' at (5.0,5.0 20x20) in favor of j=1 at (5.0,5.0 20x20) "
       "overlap_ratio=1.00\n"},
      {"no area", {text_item("a", 0, 0, 0, 10), text_item("a", 0, 0, 0, 10)}, {"a", "a"}, ""},
      {"a rotated item between two copies keeps its place",
       {text_item("x", 0, 0, 8, 8), text_item("r", 0, 0, 8, 8, 30), text_item("x", 1, 0, 8, 8),
        text_item("z", 50, 50, 8, 8)},
       {"r", "x", "z"},
       "[extract-debug] DEDUP exact-match drop i=0 text='x' at (0.0,0.0 8x8) in favor of j=2 at (1.0,0.0 8x8) "
       "overlap_ratio=0.88\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const Outcome outcome = run(c.items);
    EXPECT_EQ(outcome.kept, c.kept);
    EXPECT_EQ(outcome.trace, c.trace);
  }
}

// The trace follows QUORREL_DEBUG as the caller reads it: set (even empty) writes, unset is silent.
TEST(Dedup, TracesOnlyUnderTheDebugSwitch) {
  const std::vector<TextItem> items = {text_item("Hello", 10, 20, 30, 12), text_item("Hello", 10, 20, 30, 12)};
  {
    const zyvocr::testing::ScopedEnv env({{"QUORREL_DEBUG", std::string()}});
    EXPECT_NE(run(items, zyvocr::base::trace::switchIsSet("QUORREL_DEBUG")).trace, "");
  }
  {
    const zyvocr::testing::ScopedEnv env({{"QUORREL_DEBUG", std::nullopt}});
    const Outcome outcome = run(items, zyvocr::base::trace::switchIsSet("QUORREL_DEBUG"));
    EXPECT_EQ(outcome.trace, "");
    EXPECT_EQ(outcome.kept, std::vector<std::string>{"Hello"});
  }
}

// The pair rule written out over every pair, as the reference for the grid search. Maxima and
// minima ignore NaN, so a box with a NaN edge still overlaps by its other edges.
// Items are told apart by their mcid, which the tests use as an identity.
std::vector<std::int32_t> ids(const std::vector<TextItem>& items) {
  std::vector<std::int32_t> out;
  for (const TextItem& i : items) out.push_back(i.mcid.value_or(-1));
  return out;
}

std::vector<std::int32_t> bruteForce(const std::vector<TextItem>& items) {
  const auto upright = [](float r) { return std::fabs(r - 90.0f * std::round(r / 90.0f)) <= 2.0f; };
  std::vector<std::int32_t> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    bool dropped = false;
    for (std::size_t j = i + 1; j < items.size() && !dropped && upright(items[i].rotation); ++j) {
      const TextItem& a = items[i];
      const TextItem& b = items[j];
      if (!upright(b.rotation)) continue;
      const float l = std::fmax(a.x, b.x), r = std::fmin(a.x + a.width, b.x + b.width);
      const float t = std::fmax(a.y, b.y), btm = std::fmin(a.y + a.height, b.y + b.height);
      if (!(l < r && t < btm)) continue;
      const float areaA = a.width * a.height, areaB = b.width * b.height;
      const float lo = std::fmin(areaA, areaB), hi = std::fmax(areaA, areaB);
      if (!(lo > 0.0f) || !((r - l) * (btm - t) / lo > 0.5f)) continue;
      dropped = a.text == b.text || hi / lo <= 5.0f;
    }
    if (!dropped) kept.push_back(items[i].mcid.value_or(-1));
  }
  return kept;
}

// The grid only speeds the search up: over random pages with clusters of copies, wide items,
// NaN, infinite and huge boxes, negative sizes and rotated items, it drops exactly what a
// comparison of every pair drops.
// A pile of 100,000 covering copies in one cell, each with its own text: each is dropped for the
// next one, found at the first step of its scan rather than after passing the earlier ones.
TEST(Dedup, AHundredThousandCopiesInOneCellKeepTheLast) {
  std::vector<TextItem> items;
  for (int k = 0; k < 100000; ++k) items.push_back(text_item("w" + std::to_string(k), 100, 100, 30, 12));
  EXPECT_EQ(run(std::move(items), false).kept, std::vector<std::string>{"w99999"});
}

TEST(Dedup, GridSearchDropsWhatEveryPairComparisonDrops) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::size_t droppedInAll = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    const auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const float pageSize = uniform(50.0f, 2000.0f);
    std::vector<TextItem> items;
    const int count = 2 + pick(120);
    for (int k = 0; k < count; ++k) {
      TextItem made;
      made.text = std::string(1, static_cast<char>('a' + pick(3)));
      if (!items.empty() && pick(3) == 0) {
        // A near copy of an earlier item.
        const TextItem& base = items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
        made = base;
        made.x += uniform(-3.0f, 3.0f);
        made.y += uniform(-3.0f, 3.0f);
        if (pick(4) == 0) made.width *= uniform(0.1f, 8.0f);
        if (pick(4) == 0) made.text = std::string(1, static_cast<char>('a' + pick(3)));
      } else {
        made.x = uniform(-20.0f, pageSize);
        made.y = uniform(-20.0f, pageSize);
        made.width = uniform(0.0f, 60.0f);
        made.height = uniform(0.0f, 20.0f);
        if (pick(10) == 0) made.width = uniform(200.0f, 3000.0f);  // a wide item
      }
      switch (pick(40)) {
        case 0: made.x = nan; break;
        case 1: made.width = inf; break;
        case 2: made.width = 1e30f; break;
        case 3: made.height = -5.0f; break;
        case 4: made.y = -inf; break;
        case 5: made.rotation = 45.0f; break;
        case 6: made.rotation = 90.0f + uniform(-3.0f, 3.0f); break;
        case 7: made.width = 0.0f; break;
        case 8: made.x = 3e38f; made.width = 3e38f; break;
        default: break;
      }
      made.mcid = k;
      items.push_back(made);
    }
    const std::vector<std::int32_t> expected = bruteForce(items);
    droppedInAll += items.size() - expected.size();
    std::vector<TextItem> actual = items;
    dedup_overlapping_items(actual, false);
    ASSERT_EQ(ids(actual), expected) << "seed " << seed;
  }
  EXPECT_GT(droppedInAll, 300U);  // the pages do exercise dropping
}

}  // namespace
}  // namespace quorrel::extract
