#include "platform/coretext/line.h"

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "base/unicode/convert.h"
#include "platform/coretext/glyphless_font.h"

namespace zyvocr::platform::coretext {

namespace {

struct Segment {
  std::size_t start = 0;  // UTF-16 offsets
  std::size_t end = 0;
  std::shared_ptr<const Font> font;
};

// Characters that belong with the one before them whatever font has them: marks, joiners and
// variation selectors.
bool staysWithPrevious(UChar32 c) {
  const auto category = static_cast<UCharCategory>(u_charType(c));
  return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_COMBINING_SPACING_MARK ||
         c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

std::u32string scalars(std::u16string_view units) {
  std::u32string out;
  for (std::size_t i = 0; i < units.size();) {
    const char32_t c = base::unicode::codePointAt(units, i).value_or(U'\uFFFD');
    out.push_back(c);
    i += c > 0xFFFF ? 2 : 1;
  }
  return out;
}

// Font runs of one bidi run, in logical order.
std::vector<Segment> fontSegments(const std::u16string& text, std::size_t start, std::size_t end,
                                  const std::shared_ptr<const Font>& primary) {
  std::vector<Segment> segments;
  for (std::size_t i = start; i < end;) {
    const std::size_t at = i;
    const auto c = static_cast<UChar32>(base::unicode::codePointAt(text, i).value_or(U'\uFFFD'));
    i += c > 0xFFFF ? 2 : 1;
    std::shared_ptr<const Font> font = primary;
    if (!segments.empty() && staysWithPrevious(c)) {
      font = segments.back().font;
    } else if (!primary->hasCharacter(static_cast<char32_t>(c)) && !u_isUWhiteSpace(c)) {
      if (auto other = primary->fallback(static_cast<char32_t>(c))) font = std::move(other);
    }
    if (!segments.empty() && segments.back().font == font) {
      segments.back().end = i;
    } else {
      segments.push_back({at, i, font});
    }
  }
  return segments;
}

}  // namespace

Line Line::create(std::string_view utf8, std::shared_ptr<const Font> font) {
  Line line;
  line.font_ = font;
  const std::u16string text = base::unicode::toUTF16(utf8);
  if (text.empty() || !font) return line;

  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_open();
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), UBIDI_DEFAULT_LTR,
                nullptr, &status);
  const int32_t runs = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
  std::vector<std::tuple<std::size_t, std::size_t, bool>> visualRuns;
  if (U_SUCCESS(status) && runs > 0) {
    for (int32_t run = 0; run < runs; ++run) {
      int32_t start = 0, length = 0;
      const UBiDiDirection direction = ubidi_getVisualRun(bidi, run, &start, &length);
      visualRuns.emplace_back(static_cast<std::size_t>(start), static_cast<std::size_t>(start + length),
                              direction == UBIDI_RTL);
    }
  } else {
    visualRuns.emplace_back(0, text.size(), false);
  }
  ubidi_close(bidi);

  hb_buffer_t* buffer = hb_buffer_create();
  for (const auto& [runStart, runEnd, rightToLeft] : visualRuns) {
    std::vector<Segment> segments = fontSegments(text, runStart, runEnd, font);
    if (rightToLeft) std::reverse(segments.begin(), segments.end());
    for (const Segment& segment : segments) {
      hb_buffer_reset(buffer);
      hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()), static_cast<int>(text.size()),
                          static_cast<unsigned>(segment.start), static_cast<int>(segment.end - segment.start));
      hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_buffer_guess_segment_properties(buffer);
      // Without kerning a character keeps one advance wherever it stands, so the text layer's font
      // holds one code per character instead of one per kerned pair: a third of the bytes, and a
      // line still spans the recognised line's box.
      static const hb_feature_t noKerning{HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
      hb_shape(segment.font->shapingFont(), buffer, &noKerning, 1);
      unsigned count = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
      std::set<std::size_t> starts{segment.end};
      for (unsigned g = 0; g < count; ++g) starts.insert(infos[g].cluster);
      const double scale = segment.font->size() / segment.font->unitsPerEm();
      for (unsigned g = 0; g < count;) {
        const std::size_t clusterStart = infos[g].cluster;
        double advance = 0;
        bool missing = false;
        for (; g < count && infos[g].cluster == clusterStart; ++g) {
          advance += positions[g].x_advance * scale;
          missing = missing || infos[g].codepoint == 0;
        }
        const std::size_t clusterEnd = *starts.upper_bound(clusterStart);
        Cluster cluster;
        cluster.text = scalars(std::u16string_view(text).substr(clusterStart, clusterEnd - clusterStart));
        cluster.whiteSpace = std::all_of(cluster.text.begin(), cluster.text.end(),
                                         [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; });
        // No installed font draws it: one em keeps it selectable and apart from its neighbours.
        if (missing && !cluster.whiteSpace) advance = segment.font->size();
        cluster.advance = advance;
        cluster.font = segment.font;
        cluster.logicalStart = clusterStart;
        cluster.rightToLeft = rightToLeft;
        line.clusters_.push_back(std::move(cluster));
      }
    }
  }
  hb_buffer_destroy(buffer);
  return line;
}

TypographicBounds Line::typographicBounds() const {
  TypographicBounds bounds;
  if (clusters_.empty()) return bounds;
  for (const Cluster& cluster : clusters_) {
    bounds.width += cluster.advance;
    bounds.ascent = std::fmax(bounds.ascent, cluster.font->ascent());
    bounds.descent = std::fmax(bounds.descent, cluster.font->descent());
  }
  return bounds;
}

double Line::trailingWhitespaceWidth() const {
  std::vector<const Cluster*> logical;
  for (const Cluster& cluster : clusters_) logical.push_back(&cluster);
  std::stable_sort(logical.begin(), logical.end(),
                   [](const Cluster* a, const Cluster* b) { return a->logicalStart < b->logicalStart; });
  double width = 0;
  for (auto it = logical.rbegin(); it != logical.rend() && (*it)->whiteSpace; ++it) width += (*it)->advance;
  return width;
}

void Line::draw(quartz::PdfContext& context) const {
  if (clusters_.empty()) return;
  GlyphlessTextFont& embedded = GlyphlessTextFont::of(context);
  const double size = font_->size();
  const TypographicBounds bounds = typographicBounds();
  const base::Point start = context.textPosition();

  // Visual left edge of every cluster, then the writing order: visual, except that each run of
  // right-to-left clusters is reversed into its logical order.
  std::vector<double> left;
  double x = 0;
  for (const Cluster& cluster : clusters_) {
    left.push_back(x);
    x += cluster.advance;
  }
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < clusters_.size();) {
    std::size_t end = i + 1;
    while (end < clusters_.size() && clusters_[end].rightToLeft == clusters_[i].rightToLeft) ++end;
    for (std::size_t k = 0; k < end - i; ++k) order.push_back(clusters_[i].rightToLeft ? end - 1 - k : i + k);
    i = end;
  }

  std::vector<quartz::TextElement> elements;
  quartz::Reference current{};
  double pen = 0;  // where the text being collected stands, from the line's start
  const auto flush = [&] {
    if (!elements.empty()) context.showText(current, size, elements);
    elements.clear();
  };
  for (const std::size_t index : order) {
    const Cluster& cluster = clusters_[index];
    // Widths in thousandths of an em of the shown size, so that /W reproduces each real advance.
    const auto code = embedded.code(cluster.text, cluster.advance * 1000 / size, bounds.ascent * 1000 / size,
                                    bounds.descent * 1000 / size);
    // A right-to-left cluster is shown on its own: readers that reorder the glyphs of one showing
    // into logical order then have nothing to reverse, and the written order already is logical.
    if (!(code.font == current) || elements.empty() || cluster.rightToLeft) {
      flush();
      current = code.font;
      context.setTextPosition(start.x + left[index], start.y);
      pen = left[index];
    }
    if (left[index] != pen) elements.emplace_back(-(left[index] - pen) * 1000 / size);
    std::string bytes{static_cast<char>(code.code >> 8), static_cast<char>(code.code & 0xFF)};
    if (!elements.empty() && std::holds_alternative<std::string>(elements.back())) {
      std::get<std::string>(elements.back()) += bytes;
    } else {
      elements.emplace_back(std::move(bytes));
    }
    pen = left[index] + cluster.advance;
  }
  flush();
  context.setTextPosition(start.x + x, start.y);
}

}  // namespace zyvocr::platform::coretext
