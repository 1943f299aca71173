/*
 * Keeps one window of batched character records and refetches it from the asked index on a miss,
 * so ascending reads share calls.
 */
#include "quorrel/extract/char_window.h"

#include <span>

namespace quorrel::extract {

CharWindow::CharWindow(const pdfium::TextPage& text) : text_(&text) {
  batch_ = text.char_infos_batch(0, std::span<pdfium::CharInfo>()).has_value();
}

std::optional<pdfium::CharInfo> CharWindow::record(int index) {
  if (!batch_ || index < 0) return std::nullopt;
  // After a fetch at 100 that filled 50 records, indices 100 to 149 are covered; 99 or 150
  // refetches.
  const bool covered = fetched_ && index >= first_ && index - first_ < filled_;
  if (!covered) {
    if (records_.empty()) records_.resize(kWindowSize);
    const auto filled = text_->char_infos_batch(index, records_);
    first_ = index;
    filled_ = filled ? static_cast<int>(*filled) : 0;
    fetched_ = true;
    if (filled_ < 1) return std::nullopt;
  }
  return records_[static_cast<std::size_t>(index - first_)];
}

}  // namespace quorrel::extract
