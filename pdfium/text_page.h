// The text layer PDFium reads on one page: its characters in PDFium's order (including the spaces
// and line breaks it generates), each with its code, boxes, origin, matrix, font and colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "pdfium/page.h"
#include "pdfium/sys/dynamic.h"
#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

namespace detail {
struct CloseTextPage {
  void operator()(FPDF_TEXTPAGE textPage) const;
};
}  // namespace detail

// One character's properties as the batched query fills them: an 80-byte record exchanged with
// the library (layout asserted in sys/types.h and below).
using CharInfo = FPDF_CHARINFO;
static_assert(sizeof(CharInfo) == 80 && alignof(CharInfo) == 8);
static_assert(offsetof(CharInfo, text_object) == 0 && offsetof(CharInfo, char_left) == 8 &&
              offsetof(CharInfo, char_right) == 16 && offsetof(CharInfo, char_bottom) == 24 &&
              offsetof(CharInfo, char_top) == 32 && offsetof(CharInfo, loose_box) == 40 &&
              offsetof(CharInfo, reserved0) == 56 && offsetof(CharInfo, unicode) == 60 &&
              offsetof(CharInfo, char_code) == 64 && offsetof(CharInfo, char_type) == 68 &&
              offsetof(CharInfo, render_mode) == 72 && offsetof(CharInfo, reserved1) == 76);

// CharInfo::char_type values; anything else is an ordinary character.
inline constexpr int kCharGenerated = 1;        // inserted by PDFium (a space or line break)
inline constexpr int kCharUnicodeMapError = 2;  // its Unicode value comes from a broken or missing map

// A character's tight box in page space, in FPDFText_GetCharBox's order.
struct CharBox {
  double left = 0;
  double right = 0;
  double bottom = 0;
  double top = 0;
};

struct Origin {
  double x = 0;
  double y = 0;
};

// The PDF font-descriptor flags word (FixedPitch 1, Serif 2, Symbolic 4, Italic 64, ...).
struct FontInfo {
  std::string name;
  std::uint32_t flags = 0;
};

// A colour packed as red in bits 0-7, green 8-15, blue 16-23 and alpha 24-31.
std::uint32_t pack_color(unsigned red, unsigned green, unsigned blue, unsigned alpha);

class TextPage;

// A character of a text page, by index. Valid while its TextPage lives.
class TextChar {
 public:
  TextChar(const TextPage& page, int index) : page_(&page), index_(index) {}
  int index() const { return index_; }

  // PDFium's values, passed through.
  std::uint32_t unicode() const;
  std::uint32_t char_code() const;
  float angle() const;  // radians; negative on failure
  double font_size() const;
  int font_weight() const;  // negative on failure

  std::optional<CharBox> char_box() const;
  std::optional<Edges> loose_char_box() const;
  std::optional<Origin> origin() const;
  std::optional<Matrix> matrix() const;
  std::optional<FontInfo> font_info() const;
  std::optional<std::string> font_name() const;
  std::optional<std::uint32_t> fill_color() const;
  std::optional<std::uint32_t> stroke_color() const;
  // The text object that drew the character; none for generated characters.
  std::optional<FPDF_PAGEOBJECT> text_object() const;
  std::optional<int> text_render_mode() const;
  std::optional<int> marked_content_id() const;
  bool is_generated() const;
  bool has_unicode_map_error() const;

 private:
  FPDF_TEXTPAGE handle() const;
  const TextPage* page_;
  int index_;
};

// The characters of a text page in order; the count is read once, when the range is made.
class TextChars {
 public:
  class iterator {
   public:
    using value_type = TextChar;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const TextPage* page, int index) : page_(page), index_(index) {}
    TextChar operator*() const { return TextChar(*page_, index_); }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const iterator& other) const { return index_ == other.index_; }

   private:
    const TextPage* page_ = nullptr;
    int index_ = 0;
  };

  TextChars(const TextPage& page, int count) : page_(&page), count_(count < 0 ? 0 : count) {}
  iterator begin() const { return {page_, 0}; }
  iterator end() const { return {page_, count_}; }

 private:
  const TextPage* page_;
  int count_;
};

// One character as extraction sees it: the batched record when there is one (its seven values
// are then read from it without a PDFium call), and the character itself for everything else.
// Both ways give the same answers.
struct CharRef {
  std::optional<CharInfo> info;
  TextChar text_char;
  // Answers of the character's own calls, kept for the questions asked again; a caller that
  // read one beforehand may fill it in.
  struct Memo {
    std::optional<std::uint32_t> unicode;
    std::optional<bool> generated;
    std::optional<std::optional<FPDF_PAGEOBJECT>> text_object;
    std::optional<std::uint32_t> char_code;
    std::optional<bool> unicode_map_error;
  };
  mutable Memo memo = {};

  std::optional<FPDF_PAGEOBJECT> text_object() const;
  std::optional<CharBox> char_box() const;
  std::optional<Edges> loose_box() const;
  std::uint32_t unicode() const;
  std::uint32_t char_code() const;
  bool is_generated() const;
  bool has_unicode_map_error() const;
  // None when the mode is unknown (negative) or there is no text object.
  std::optional<int> render_mode() const;
};

// Released before its page.
class TextPage {
 public:
  // PDFium's count, negative on failure.
  int char_count() const;
  TextChars chars() const;
  // None for a negative index (without asking PDFium) or one not below the count.
  std::optional<TextChar> char_at(int index) const;
  // Fills `records` for the characters from `start` on and answers how many were filled (0 when
  // `records` is empty, without a call). None when the library has no batched query, so an empty
  // `records` is the probe for it.
  std::optional<std::size_t> char_infos_batch(int start, std::span<CharInfo> records) const;

  // The code point of one character; 0 when PDFium knows none. A character mapped above U+FFFF
  // may come as two characters holding its UTF-16 surrogates.
  char32_t unicode(int index) const;
  // Every character with a known code point, in order, surrogate pairs joined.
  std::u32string text() const;
  // The characters PDFium finds inside a rectangle of page space (edges as in PageRect), in
  // reading order, surrogate pairs joined.
  std::u32string bounded_text(const PageRect& rect) const;
  FPDF_TEXTPAGE handle() const { return handle_.get(); }

 private:
  friend class Page;
  explicit TextPage(FPDF_TEXTPAGE handle) : handle_(handle) {}
  std::unique_ptr<fpdf_textpage_t__, detail::CloseTextPage> handle_;
};

namespace testing {
// While one exists, char_infos_batch uses `batch` in place of the library's batched query.
class ScopedCharInfoBatch {
 public:
  explicit ScopedCharInfoBatch(pdfium_sys::dynamic::PFN_FPDFText_GetCharInfoBatch batch);
  ~ScopedCharInfoBatch();
  ScopedCharInfoBatch(const ScopedCharInfoBatch&) = delete;
  ScopedCharInfoBatch& operator=(const ScopedCharInfoBatch&) = delete;
};
}  // namespace testing

}  // namespace quorrel::pdfium
