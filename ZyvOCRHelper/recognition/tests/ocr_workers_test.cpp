/*
 * Checks the arithmetic that decides how many OCR workers run at once, a chain in which each value
 * feeds the next. Page dimensions become a byte estimate, physical memory becomes a budget, the
 * two together give a limit, and that limit is then cut by the user's maximum, the processors and
 * the number of pages. The functions take these numbers as arguments, so the tables can describe
 * machines of different sizes on one host. Smaller tests cover page index lists, bounds-checked
 * array access and the two queries about the real machine.
 */
#include "ZyvOCRHelper/recognition/ocr_workers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ZyvOCRHelper/protocol/helper_error.h"

namespace zyvocr {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// Guards the page estimate against overflow, NaN and the PDF scale: a wrong factor or an unchecked
// cast lets a huge page claim a small estimate and run eight at once.
TEST(OCRPageMemoryEstimate, ScalesPdfPagesAndSaturates) {
  struct Case {
    const char* name;
    std::optional<base::Size> size;
    bool isPdf;
    std::uint64_t expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // An image costs 16 bytes per pixel, so 20000 x 20000 gives 6,400,000,000. Rounding up comes
  // after the multiplication: 2100.1 x 1001 x 16 = 33,635,201.6 becomes 33,635,202. Unknown,
  // non-positive and non-finite sides get the minimum, while finite sides with too large a product
  // get the maximum, so the sides must be examined before they are multiplied. 2^32 x 2^28 x 16 is
  // exactly 2^64, one more than the integer can hold.
  const std::vector<Case> cases{
      {"100 x 100 pt page is raised to the minimum", base::Size{100, 100}, true, 32 * kMiB},
      {"unknown size", std::nullopt, false, 32 * kMiB},
      {"zero width", base::Size{0, 500}, false, 32 * kMiB},
      {"negative height", base::Size{500, -1}, true, 32 * kMiB},
      {"NaN side", base::Size{nan, 500}, false, 32 * kMiB},
      {"infinite side", base::Size{inf, 500}, false, 32 * kMiB},
      {"20000 x 20000 px image", base::Size{20000, 20000}, false, 6'400'000'000},
      {"PDF counts four times an image of the same numbers", base::Size{2000, 1000}, true, 128'000'000},
      {"fractional product rounds up", base::Size{2100.1, 1001}, false, 33'635'202},
      {"product at 2^64 saturates", base::Size{4294967296.0, 268435456.0}, false,
       std::numeric_limits<std::uint64_t>::max()},
      {"product overflowing a double saturates", base::Size{1e300, 1e300}, true,
       std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ocrPageMemoryEstimate(c.size, c.isPdf), c.expected);
  }
}

// The worker count is the one number that bounds the helper's memory; each row injects the
// machine's memory and processors.
TEST(OCRWorkerCount, FollowsMemoryUserProcessorsAndPages) {
  struct Case {
    const char* name;
    std::uint64_t physicalMemory;
    std::uint64_t pageEstimate;
    std::int64_t maxParallel;
    std::int64_t processors;
    std::int64_t pages;
    std::int64_t expectedBudgetLimit;
    std::int64_t expectedWorkers;
  };
  // The budget is an eighth of physical memory, held between 128 and 512 MiB; the limit is how
  // many whole estimates fit in it, held between 1 and 8. With 2 GiB, 256 MiB hold two pages of
  // 100 MiB. With 512 MiB an eighth would be 64 MiB and allow two pages, so the expected four
  // shows the lower bound at work.
  const std::vector<Case> cases{
      {"16 GiB: budget 512 MiB, 32 MiB pages fit 16, capped at 8", 16 * kGiB, 32 * kMiB, 8, 8, 20, 8, 8},
      {"processors bound", 16 * kGiB, 32 * kMiB, 8, 2, 20, 8, 2},
      {"user maximum bounds", 16 * kGiB, 32 * kMiB, 3, 8, 20, 8, 3},
      {"pages bound", 16 * kGiB, 32 * kMiB, 8, 8, 2, 8, 2},
      {"2 GiB: budget 256 MiB", 2 * kGiB, 100 * kMiB, 8, 8, 20, 2, 2},
      {"1 GiB exactly: budget 128 MiB by the eighth", kGiB, 64 * kMiB, 8, 8, 20, 2, 2},
      {"below 1 GiB: budget 128 MiB", 512 * kMiB, 32 * kMiB, 8, 8, 20, 4, 4},
      {"estimate above the budget", 16 * kGiB, 6'400'000'000, 8, 8, 20, 1, 1},
      {"estimate equal to the budget", 16 * kGiB, 512 * kMiB, 8, 8, 20, 1, 1},
      {"zero user maximum", 16 * kGiB, 32 * kMiB, 0, 8, 20, 8, 1},
      {"negative user maximum", 16 * kGiB, 32 * kMiB, -4, 8, 20, 8, 1},
      {"no pages still starts one worker", 16 * kGiB, 32 * kMiB, 8, 8, 0, 8, 1},
      {"memory unknown counts as a small machine", 0, 32 * kMiB, 8, 8, 20, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t limit = ocrMemoryWorkerLimit(c.pageEstimate, ocrMemoryBudget(c.physicalMemory));
    // Checking the limit apart from the final count shows which stage broke: the processor row
    // expects a limit of 8 but 2 workers.
    EXPECT_EQ(limit, c.expectedBudgetLimit);
    // The smallest of the four values wins, but a zero or negative maximum and a page count of
    // zero still give 1.
    EXPECT_EQ(ocrWorkerCount(limit, c.maxParallel, c.processors, c.pages), c.expectedWorkers);
  }
  EXPECT_EQ(ocrMemoryBudget(64 * kGiB), 512 * kMiB) << "memory beyond 4 GiB does not raise the budget";
}

TEST(OCRPageList, DropsRepeatsAndRefusesOutOfRangeIndexesBeforeChoosing) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::int64_t>> pageIndexes;
    std::int64_t pageCount;
    std::optional<std::vector<std::int64_t>> expected;  // none: the invalid-index error
  };
  // Valid indexes run from 0 to pageCount - 1. An absent list and an empty one mean opposite
  // things, all pages and none, so a caller must not turn one into the other.
  const std::vector<Case> cases{
      {"absent means every page", std::nullopt, 3, std::vector<std::int64_t>{0, 1, 2}},
      {"repeats keep the first occurrence in request order", std::vector<std::int64_t>{3, 1, 3}, 5,
       std::vector<std::int64_t>{3, 1}},
      {"empty list means no pages", std::vector<std::int64_t>{}, 5, std::vector<std::int64_t>{}},
      {"an image has one page", std::vector<std::int64_t>{0}, 1, std::vector<std::int64_t>{0}},
      {"index equal to the count", std::vector<std::int64_t>{1}, 1, std::nullopt},
      {"negative index", std::vector<std::int64_t>{0, -1}, 5, std::nullopt},
      {"a bad index after repeats still fails the whole list", std::vector<std::int64_t>{2, 2, 9}, 5, std::nullopt},
      {"largest index", std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max()}, 5, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected) {
      EXPECT_EQ(ocrPageList(c.pageIndexes, c.pageCount), *c.expected);
    } else {
      // Reaching the line after the call records a failure without leaving the loop, so the later
      // rows still run.
      try {
        (void)ocrPageList(c.pageIndexes, c.pageCount);
        ADD_FAILURE() << "no error";
      } catch (const HelperError& e) {
        EXPECT_STREQ(e.what(), "OCR request contains an invalid page index.");
      }
    }
  }
}

TEST(ElementAt, AnswersNothingOutsideTheArray) {
  const std::vector<double> rotations{90, 180};
  EXPECT_EQ(elementAt(rotations, 0), 90);
  EXPECT_EQ(elementAt(rotations, 1), 180);
  EXPECT_EQ(elementAt(rotations, 2), std::nullopt);
  EXPECT_EQ(elementAt(rotations, -1), std::nullopt);
  EXPECT_EQ(elementAt(std::vector<double>{}, 0), std::nullopt);
}

TEST(MachineQueries, ReportUsableValues) {
  // Zero is what the budget takes as unknown memory, so a real machine has to report more. Only
  // lower bounds are checked because the numbers differ between hosts.
  EXPECT_GT(physicalMemoryBytes(), 0u);
  EXPECT_GE(activeProcessorCount(), 1);
}

}  // namespace
}  // namespace zyvocr
