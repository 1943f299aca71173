/*
 * Wraps PDFium's text-page calls, turning their zero, null or negative failure results into empty
 * optionals and their UTF-16 pieces into UTF-32 text. TextChar asks the library afresh for each
 * property, while CharRef answers from a batched record if it has one and otherwise falls back to
 * its TextChar, remembering some answers. TextPage owns the handle the characters borrow, so it
 * must outlive them. Its batched query first looks at a process-wide override, which tests set for
 * a scope.
 */
#include "pdfium/text_page.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

#include "pdfium/font.h"
#include "pdfium/probe.h"
#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

namespace {

// One slot for the whole process, so a single override is in force at a time, on all threads and
// text pages.
std::atomic<pdfium_sys::dynamic::PFN_FPDFText_GetCharInfoBatch> gBatchOverride{nullptr};

// Appends one character, joining a low surrogate to the high surrogate before it.
void appendJoined(std::u32string& text, char32_t c) {
  // Zero means no known code point. Skipping it makes the text shorter than the character count,
  // so positions in the text are not character indexes.
  if (c == 0) return;
  if (c >= 0xDC00 && c <= 0xDFFF && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
    // For example, 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
    // without its partner is not joined and stays in the text as it came.
    text.back() = 0x10000 + ((text.back() - 0xD800) << 10) + (c - 0xDC00);
    return;
  }
  text.push_back(c);
}

// Reads the four channels through `read` and packs them.
template <class Read>
std::optional<std::uint32_t> readColor(Read read) {
  unsigned int red = 0, green = 0, blue = 0, alpha = 0;
  if (read(&red, &green, &blue, &alpha) == 0) return std::nullopt;
  return pack_color(red, green, blue, alpha);
}

}  // namespace

void detail::CloseTextPage::operator()(FPDF_TEXTPAGE textPage) const {
  // Must come before the close: once the handle is freed, its address may be reused for another
  // text page.
  probe::forget_text_page(textPage);
  pdfium().FPDFText_ClosePage(textPage);
}

std::uint32_t pack_color(unsigned red, unsigned green, unsigned blue, unsigned alpha) {
  // The masks keep a channel from spilling into its neighbour; they wrap rather than clamp, so 256
  // becomes 0. Opaque red (255, 0, 0, 255) packs to 0xFF0000FF.
  return (red & 0xFFU) | (green & 0xFFU) << 8 | (blue & 0xFFU) << 16 | (alpha & 0xFFU) << 24;
}

// ---- characters ----------------------------------------------------------------------------

FPDF_TEXTPAGE TextChar::handle() const { return page_->handle(); }

std::uint32_t TextChar::unicode() const { return pdfium().FPDFText_GetUnicode(handle(), index_); }
std::uint32_t TextChar::char_code() const { return pdfium().FPDFText_GetCharCode(handle(), index_); }
float TextChar::angle() const { return pdfium().FPDFText_GetCharAngle(handle(), index_); }
double TextChar::font_size() const { return pdfium().FPDFText_GetFontSize(handle(), index_); }
int TextChar::font_weight() const { return pdfium().FPDFText_GetFontWeight(handle(), index_); }

std::optional<CharBox> TextChar::char_box() const {
  CharBox box;
  // The outputs go left, right, bottom, top, unlike the left, top, right, bottom order of Edges
  // below.
  if (pdfium().FPDFText_GetCharBox(handle(), index_, &box.left, &box.right, &box.bottom, &box.top) == 0) {
    return std::nullopt;
  }
  return box;
}

std::optional<Edges> TextChar::loose_char_box() const {
  FS_RECTF rect{};
  if (pdfium().FPDFText_GetLooseCharBox(handle(), index_, &rect) == 0) return std::nullopt;
  return Edges{rect.left, rect.top, rect.right, rect.bottom};
}

std::optional<Origin> TextChar::origin() const {
  Origin origin;
  if (pdfium().FPDFText_GetCharOrigin(handle(), index_, &origin.x, &origin.y) == 0) return std::nullopt;
  return origin;
}

std::optional<Matrix> TextChar::matrix() const {
  FS_MATRIX m{};
  if (pdfium().FPDFText_GetMatrix(handle(), index_, &m) == 0) return std::nullopt;
  return Matrix{m.a, m.b, m.c, m.d, m.e, m.f};
}

std::optional<FontInfo> TextChar::font_info() const {
  int flags = 0;
  auto name = detail::readByteString([&](char* buffer, std::size_t length) -> std::size_t {
    // The return value carries the name's length, so the flags come out through the captured
    // variable.
    return pdfium().FPDFText_GetFontInfo(handle(), index_, buffer, length, &flags);
  });
  if (!name) return std::nullopt;
  return FontInfo{std::move(*name), static_cast<std::uint32_t>(flags)};
}

std::optional<std::string> TextChar::font_name() const {
  auto info = font_info();
  if (!info) return std::nullopt;
  return std::move(info->name);
}

std::optional<std::uint32_t> TextChar::fill_color() const {
  return readColor([this](unsigned* r, unsigned* g, unsigned* b, unsigned* a) {
    return pdfium().FPDFText_GetFillColor(handle(), index_, r, g, b, a);
  });
}

std::optional<std::uint32_t> TextChar::stroke_color() const {
  return readColor([this](unsigned* r, unsigned* g, unsigned* b, unsigned* a) {
    return pdfium().FPDFText_GetStrokeColor(handle(), index_, r, g, b, a);
  });
}

std::optional<FPDF_PAGEOBJECT> TextChar::text_object() const {
  FPDF_PAGEOBJECT object = pdfium().FPDFText_GetTextObject(handle(), index_);
  if (object == nullptr) return std::nullopt;
  return object;
}

namespace {

std::optional<int> render_mode_of(std::optional<FPDF_PAGEOBJECT> object) {
  if (!object) return std::nullopt;
  const int mode = pdfium().FPDFTextObj_GetTextRenderMode(*object);
  // Zero is a valid mode (filled text), so only negative values mean unknown.
  if (mode < 0) return std::nullopt;
  return mode;
}

}  // namespace

std::optional<int> TextChar::text_render_mode() const { return render_mode_of(text_object()); }

std::optional<int> TextChar::marked_content_id() const {
  const auto object = text_object();
  if (!object) return std::nullopt;
  const int id = pdfium().FPDFPageObj_GetMarkedContentID(*object);
  // Zero is a valid id; PDFium answers -1 when there is none.
  if (id < 0) return std::nullopt;
  return id;
}

// PDFium answers -1 on failure, so comparing with 1 makes a failed call count as "no". The next
// method does the same.
bool TextChar::is_generated() const { return pdfium().FPDFText_IsGenerated(handle(), index_) == 1; }
bool TextChar::has_unicode_map_error() const { return pdfium().FPDFText_HasUnicodeMapError(handle(), index_) == 1; }

// ---- character references ------------------------------------------------------------------

namespace {

template <class T, class Read>
T remembered(std::optional<T>& slot, Read read) {
  // Runs `read` only while the slot is empty. For text_object the value is itself an optional, so
  // a filled slot holding none means "asked, and there is no object" and is not asked again. The
  // slots are mutable, so const accessors write to them and one CharRef needs locking if threads
  // share it.
  if (!slot) slot = read();
  return *slot;
}

}  // namespace

std::optional<FPDF_PAGEOBJECT> CharRef::text_object() const {
  if (!info) return remembered(memo.text_object, [this] { return text_char.text_object(); });
  if (info->text_object == nullptr) return std::nullopt;
  return info->text_object;
}

std::optional<CharBox> CharRef::char_box() const {
  // Boxes are not remembered: without a record, each call asks PDFium again.
  if (!info) return text_char.char_box();
  return CharBox{info->char_left, info->char_right, info->char_bottom, info->char_top};
}

std::optional<Edges> CharRef::loose_box() const {
  if (!info) return text_char.loose_char_box();
  return Edges{info->loose_box.left, info->loose_box.top, info->loose_box.right, info->loose_box.bottom};
}

std::uint32_t CharRef::unicode() const {
  return info ? info->unicode : remembered(memo.unicode, [this] { return text_char.unicode(); });
}
std::uint32_t CharRef::char_code() const {
  return info ? info->char_code : remembered(memo.char_code, [this] { return text_char.char_code(); });
}
bool CharRef::is_generated() const {
  return info ? info->char_type == kCharGenerated : remembered(memo.generated, [this] { return text_char.is_generated(); });
}
bool CharRef::has_unicode_map_error() const {
  return info ? info->char_type == kCharUnicodeMapError
              : remembered(memo.unicode_map_error, [this] { return text_char.has_unicode_map_error(); });
}

std::optional<int> CharRef::render_mode() const {
  // Goes through this struct's own text_object(), so a remembered object is reused instead of
  // being fetched again.
  if (!info) return render_mode_of(text_object());
  if (info->text_object == nullptr || info->render_mode < 0) return std::nullopt;
  return info->render_mode;
}

// ---- the text page -------------------------------------------------------------------------

int TextPage::char_count() const { return pdfium().FPDFText_CountChars(handle_.get()); }

TextChars TextPage::chars() const { return TextChars(*this, char_count()); }

std::optional<TextChar> TextPage::char_at(int index) const {
  // A failed count is negative, so even index 0 is then refused.
  if (index < 0 || index >= char_count()) return std::nullopt;
  return TextChar(*this, index);
}

std::optional<std::size_t> TextPage::char_infos_batch(int start, std::span<CharInfo> records) const {
  // Loaded once, so the null test and the call below use the same pointer even if an override
  // changes in between.
  pdfium_sys::dynamic::PFN_FPDFText_GetCharInfoBatch batch = gBatchOverride.load();
  if (batch == nullptr) {
    const auto& entry = pdfium().FPDFText_GetCharInfoBatch;
    if (!entry) return std::nullopt;
    batch = *entry;
  }
  // Stays after the lookup: an empty span must give none without a batched query and 0 with one.
  if (records.empty()) return 0;
  // The library takes an int, so a larger span is filled only up to that limit.
  const int count = static_cast<int>(std::min<std::size_t>(records.size(), std::numeric_limits<int>::max()));
  const int filled = batch(handle_.get(), start, count, records.data());
  // Never trust more records than were handed over.
  return filled < 1 ? 0 : std::min(static_cast<std::size_t>(filled), static_cast<std::size_t>(count));
}

testing::ScopedCharInfoBatch::ScopedCharInfoBatch(pdfium_sys::dynamic::PFN_FPDFText_GetCharInfoBatch batch) {
  gBatchOverride.store(batch);
}
// Goes back to the library's own query, not to an earlier override.
testing::ScopedCharInfoBatch::~ScopedCharInfoBatch() { gBatchOverride.store(nullptr); }

char32_t TextPage::unicode(int index) const {
  return static_cast<char32_t>(pdfium().FPDFText_GetUnicode(handle_.get(), index));
}

std::u32string TextPage::text() const {
  // Read character by character: FPDFText_GetText leaves out code points above U+FFFF. A mapping
  // to such a code point may still come as two characters holding its UTF-16 surrogates; they are
  // joined here.
  std::u32string text;
  // A failed count of -1 would turn into an enormous size in reserve, so it is raised to 0.
  const int count = std::max(0, char_count());
  text.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) appendJoined(text, unicode(index));
  return text;
}

std::u32string TextPage::bounded_text(const PageRect& rect) const {
  const auto& api = pdfium();
  // With no buffer, PDFium only reports how many UTF-16 units the text needs.
  const int count = api.FPDFText_GetBoundedText(handle_.get(), rect.left, rect.top, rect.right, rect.bottom, nullptr, 0);
  if (count <= 0) return {};
  // One unit more than reported, as room for a terminator.
  std::vector<unsigned short> units(static_cast<std::size_t>(count) + 1, 0);
  const int written =
      api.FPDFText_GetBoundedText(handle_.get(), rect.left, rect.top, rect.right, rect.bottom, units.data(), count + 1);
  // Cuts off a counted terminator and absorbs a failure: with a count of 5, a result of 6 becomes
  // 5 and -1 becomes 0.
  units.resize(static_cast<std::size_t>(std::clamp(written, 0, count)));
  std::u32string text;
  for (const unsigned short unit : units) appendJoined(text, unit);
  return text;
}

}  // namespace quorrel::pdfium
