// Planning an all-pages "ocr" request: which pages run, how much memory one page is expected to
// need, and how many pages may run at once. The arithmetic is pure so it can be checked with any
// machine's memory and processor counts; the two machine queries sit beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/geometry/geometry.h"

namespace zyvocr {

// The memory one page is assumed to need when nothing better is known, and the least it is ever
// assumed to need (32 MiB).
inline constexpr std::uint64_t kOCRMinimumPageEstimate = 33'554'432;

// Pages in memory at once never exceed this many.
inline constexpr std::int64_t kOCRMaximumMemoryWorkers = 8;

// Bytes one page is expected to need: width × height × 16 × f² (f = 2 for a PDF page measured in
// points, which renders at twice its size; 1 for an image measured in pixels), rounded up and
// raised to the minimum; the minimum when the size is unknown or not positive and finite; the
// largest value when the product reaches 2^64.
std::uint64_t ocrPageMemoryEstimate(std::optional<base::Size> size, bool isPdf);

// One eighth of the physical memory counted up to 4 GiB; 128 MiB on machines below 1 GiB.
std::uint64_t ocrMemoryBudget(std::uint64_t physicalMemory);

// How many pages of the estimated size fit the budget at once: 1 to 8.
std::int64_t ocrMemoryWorkerLimit(std::uint64_t pageEstimate, std::uint64_t budget);

// The smallest of the memory limit, the user's maximum, the processors and the pages; at least 1.
std::int64_t ocrWorkerCount(std::int64_t memoryWorkerLimit, std::int64_t maxParallelOcrPages,
                            std::int64_t activeProcessors, std::int64_t pageCount);

// The pages to recognise, in request order without repeats, or every page when none are named.
// Throws HelperError "OCR request contains an invalid page index." when any named index is
// negative or not below the page count, before any page is chosen.
std::vector<std::int64_t> ocrPageList(const std::optional<std::vector<std::int64_t>>& pageIndexes,
                                      std::int64_t documentPageCount);

// The element at `index`, or nothing when the index is negative or past the end.
template <class T>
std::optional<T> elementAt(const std::vector<T>& values, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= values.size()) return std::nullopt;
  return values[static_cast<std::size_t>(index)];
}

// The machine's physical memory in bytes (0 when it cannot be read).
std::uint64_t physicalMemoryBytes();

// The processors this process may run on (its affinity mask), at least 1.
std::int64_t activeProcessorCount();

}  // namespace zyvocr
