/*
 * Plans how many pages of a request run at once. A page's size gives a memory estimate and the
 * machine's memory a budget; the number of estimates that fit, cut down by the user's maximum, the
 * processors and the page count, is the number of workers. Unknown sizes and failed machine
 * queries lead to fallback values, while an invalid page index throws.
 */
#include "ZyvOCRHelper/recognition/ocr_workers.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "ZyvOCRHelper/protocol/helper_error.h"

namespace zyvocr {

namespace {

constexpr std::uint64_t kOneGiB = 1'073'741'824;
constexpr std::uint64_t kBudgetMemoryCap = 4'294'967'296;
constexpr std::uint64_t kSmallMachineBudget = 134'217'728;
// Four bytes per pixel, and room for about four copies of the page while it is worked on.
constexpr double kBytesPerUnitArea = 4.0 * 4.0;
constexpr double kTwoToThe64 = 18'446'744'073'709'551'616.0;

}  // namespace

std::uint64_t ocrPageMemoryEstimate(std::optional<base::Size> size, bool isPdf) {
  if (!size) return kOCRMinimumPageEstimate;
  const double width = size->width;
  const double height = size->height;
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return kOCRMinimumPageEstimate;
  const double scale = isPdf ? 2.0 : 1.0;
  const double product = width * height * scale * scale * kBytesPerUnitArea;
  // Tested before the cast, because converting a double of 2^64 or more to a 64-bit integer is
  // undefined.
  if (!(product < kTwoToThe64)) return std::numeric_limits<std::uint64_t>::max();
  // A PDF page of 612 × 792 points gives 31,021,056 and is raised to 33,554,432.
  return std::max(static_cast<std::uint64_t>(std::ceil(product)), kOCRMinimumPageEstimate);
}

std::uint64_t ocrMemoryBudget(std::uint64_t physicalMemory) {
  // Unreadable memory arrives here as 0 and takes this branch too. At exactly 1 GiB the line below
  // gives the same 134,217,728, so the budget does not jump.
  if (physicalMemory < kOneGiB) return kSmallMachineBudget;
  return std::min(physicalMemory, kBudgetMemoryCap) / 8;
}

std::int64_t ocrMemoryWorkerLimit(std::uint64_t pageEstimate, std::uint64_t budget) {
  if (pageEstimate > budget) return 1;
  if (pageEstimate == 0) return kOCRMaximumMemoryWorkers;
  return static_cast<std::int64_t>(std::min(budget / pageEstimate, static_cast<std::uint64_t>(kOCRMaximumMemoryWorkers)));
}

std::int64_t ocrWorkerCount(std::int64_t memoryWorkerLimit, std::int64_t maxParallelOcrPages,
                            std::int64_t activeProcessors, std::int64_t pageCount) {
  const std::int64_t count = std::min({memoryWorkerLimit, maxParallelOcrPages, activeProcessors, pageCount});
  // A count of no pages would give 0, but the caller divides the budget by this result.
  return count < 1 ? 1 : count;
}

std::vector<std::int64_t> ocrPageList(const std::optional<std::vector<std::int64_t>>& pageIndexes,
                                      std::int64_t documentPageCount) {
  std::vector<std::int64_t> pages;
  if (!pageIndexes) {
    for (std::int64_t i = 0; i < documentPageCount; ++i) pages.push_back(i);
    return pages;
  }
  for (const std::int64_t index : *pageIndexes) {
    if (index < 0 || index >= documentPageCount) throw HelperError("OCR request contains an invalid page index.");
  }
  std::unordered_set<std::int64_t> seen;
  for (const std::int64_t index : *pageIndexes) {
    // insert reports false for a repeat: [3, 1, 3] gives [3, 1].
    if (seen.insert(index).second) pages.push_back(index);
  }
  return pages;
}

std::uint64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  const auto p = static_cast<std::uint64_t>(pages);
  const auto s = static_cast<std::uint64_t>(pageSize);
  // Dividing finds an overflow without causing it.
  if (p > std::numeric_limits<std::uint64_t>::max() / s) return std::numeric_limits<std::uint64_t>::max();
  return p * s;
}

std::int64_t activeProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails when the kernel's mask is larger than cpu_set_t; the count of online processors then
  // stands in.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? online : 1;
}

}  // namespace zyvocr
