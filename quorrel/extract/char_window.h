// The characters of a text page read in windows of batched records, when the loaded PDFium offers
// the batched query; without it every character is read through its own calls.
#pragma once

#include <optional>
#include <vector>

#include "pdfium/text_page.h"

namespace quorrel::extract {

class CharWindow {
 public:
  static constexpr int kWindowSize = 16384;

  explicit CharWindow(const pdfium::TextPage& text);

  bool batch() const { return batch_; }
  // The record of character `index`: from the window fetched last when it covers the index, else
  // from a new window starting there. None outside batch mode, or when even a fresh window does
  // not reach the index.
  std::optional<pdfium::CharInfo> record(int index);
  // The character as extraction reads it: its record when there is one, and its own calls.
  pdfium::CharRef ref(int index) { return pdfium::CharRef{record(index), pdfium::TextChar(*text_, index)}; }

 private:
  const pdfium::TextPage* text_;
  bool batch_ = false;
  std::vector<pdfium::CharInfo> records_;
  int first_ = 0;
  int filled_ = 0;
  bool fetched_ = false;
};

}  // namespace quorrel::extract
