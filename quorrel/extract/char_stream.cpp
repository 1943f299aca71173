#include "quorrel/extract/char_stream.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/numeric/numeric.h"
#include "base/trace/trace.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "pdfium/font.h"
#include "quorrel/extract/char_window.h"
#include "quorrel/extract/dedup.h"
#include "quorrel/extract/gap_samples.h"
#include "quorrel/extract/glyph_decoder.h"
#include "quorrel/extract/obj_meta.h"
#include "quorrel/extract/run_breaks.h"
#include "quorrel/extract/segment_builder.h"
#include "quorrel/extract/turned_runs.h"
#include "quorrel/text_clip/text_clip.h"

namespace quorrel::extract {
namespace {

namespace trace = zyvocr::base::trace;
namespace numeric = zyvocr::base::numeric;
using namespace run_limits;

// Invisible characters below this share of a page are hidden text; above it, an OCR text layer.
constexpr double kInvisibleShare = 0.3;
constexpr int kRenderModeInvisible = 3;
constexpr std::uint64_t kGarbageMinChars = 20;

bool is_scalar(std::uint32_t u) { return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF); }
bool is_sentinel(std::uint32_t u) { return u == 0 || u == 0xFFFE || u == 0xFFFF; }
bool is_white_space(char32_t c) { return zyvocr::base::unicode::isWhiteSpace(c); }
bool is_ascii_word(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}
bool is_combining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

std::string utf8(char32_t c) { return zyvocr::base::unicode::fromCodePoints(std::u32string_view(&c, 1)); }
std::string shown(std::uint32_t u) { return is_scalar(u) ? utf8(static_cast<char32_t>(u)) : "?"; }

// The first `count` characters of a text.
std::string prefix(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
    if (!zyvocr::base::unicode::decodeUTF8(text, at)) break;
  }
  return std::string(text.substr(0, at));
}

// PDFium's values for a few ligatures and symbols of old TeX and Type3 fonts that come through as
// control characters: the first letter and the rest.
std::optional<std::pair<char32_t, std::string_view>> control_text(std::uint32_t u) {
  switch (u) {
    case 0x01: return std::pair{U' ', ""};
    case 0x02: return std::pair{U'-', ""};
    case 0x1A: return std::pair{U'f', "f"};
    case 0x1B: return std::pair{U'f', "t"};
    case 0x1C: return std::pair{U'f', "i"};
    case 0x1D: return std::pair{U'T', "h"};
    case 0x1E: return std::pair{U'f', "fi"};
    case 0x1F: return std::pair{U'f', "l"};
    default: return std::nullopt;
  }
}

char32_t fold_punctuation(char32_t c) {
  if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212) return U'-';
  if (c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x2032) return U'\'';
  if (c == 0x201C || c == 0x201D || c == 0x201E || c == 0x2033) return U'"';
  return c;
}

void debug_line(bool on, const std::string& line) {
  if (on) trace::writeTraceLine("[extract-debug] " + line + "\n");
}

// Characters of the page census: not generated, and a value that is either no scalar or one
// that is printable.
bool counts_for_visibility(std::uint32_t u) {
  if (!is_scalar(u)) return true;
  if (is_sentinel(u) || u < 0x20 || (u >= 0x7F && u <= 0x9F)) return false;
  return !is_white_space(static_cast<char32_t>(u));
}

struct Census {
  bool skip_invisible = false;
  GarbageFonts garbage;
  // Outside batch mode: what the census read of each character, so that no call is made twice.
  std::vector<pdfium::CharRef::Memo> memos;
};

Census take_census(const pdfium::TextPage& text, int count, CharWindow& window,
                   std::span<const std::optional<FPDF_PAGEOBJECT>> textObjects) {
  std::uint64_t visible = 0, invisible = 0;
  bool anySuspicious = false;
  struct Counts {
    std::uint64_t total = 0, suspicious = 0;
  };
  std::unordered_map<FPDF_FONT, Counts> fonts;
  std::optional<FPDF_PAGEOBJECT> lastObject;
  Counts* lastCounts = nullptr;  // the counts of lastObject's font; null when it has none
  // The render mode is the text object's: asked once per run of its characters.
  std::optional<FPDF_PAGEOBJECT> modeObject;
  std::optional<int> lastMode;
  const auto renderMode = [&](const pdfium::CharRef& ref) {
    if (window.batch()) return ref.render_mode();
    const auto object = ref.text_object();
    if (!modeObject || object != *modeObject) {
      modeObject = object;
      lastMode = ref.render_mode();
    }
    return lastMode;
  };

  // Outside batch mode the font census costs a font lookup per object; it can only mark a font
  // when some character is suspicious, so it waits for the first pass to find one.
  const auto visit = [&](const pdfium::CharRef& ref, bool fontCensus) {
    if (ref.is_generated()) return;
    const std::uint32_t u = ref.unicode();
    if (!fontCensus) {
      if (counts_for_visibility(u)) {
        const auto mode = renderMode(ref);
        if (mode && *mode == kRenderModeInvisible) {
          ++invisible;
        } else {
          ++visible;
        }
      }
      if (detail::is_suspicious(u)) anySuspicious = true;
    }
    if (!fontCensus && !window.batch()) return;
    if (u == 0x09 || u == 0x0A || u == 0x0D || u == 0x20) return;
    const auto object = ref.text_object();
    if (!object) return;
    if (object != lastObject) {
      lastObject = object;
      const auto font = pdfium::Font::from_text_object(*object);
      lastCounts = font ? &fonts[font->handle()] : nullptr;
    }
    if (lastCounts == nullptr) return;
    ++lastCounts->total;
    if (detail::is_suspicious(u)) ++lastCounts->suspicious;
  };

  Census census;
  // Outside batch mode one reference serves every character: only its index and answers change,
  // which spares clearing a whole reference, batch record included, per character.
  pdfium::CharRef ref{std::nullopt, pdfium::TextChar(text, 0)};
  if (!window.batch()) census.memos.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (window.batch()) {
      const auto record = window.record(i);
      if (!record) continue;
      visit(pdfium::CharRef{record, pdfium::TextChar(text, i)}, false);
    } else {
      ref.text_char = pdfium::TextChar(text, i);
      ref.memo = {};
      if (!textObjects.empty()) ref.memo.text_object = textObjects[static_cast<std::size_t>(i)];
      visit(ref, false);
      census.memos.push_back(ref.memo);
    }
  }
  if (!window.batch() && anySuspicious) {
    for (int i = 0; i < count; ++i) {
      pdfium::CharRef::Memo& memo = census.memos[static_cast<std::size_t>(i)];
      ref.text_char = pdfium::TextChar(text, i);
      ref.memo = memo;
      visit(ref, true);
      memo = ref.memo;
    }
  }

  census.skip_invisible = visible > 0 && invisible > 0 &&
                          static_cast<double>(invisible) / static_cast<double>(visible + invisible) < kInvisibleShare;
  for (const auto& [font, counts] : fonts) {
    if (counts.total >= kGarbageMinChars && 10 * counts.suspicious >= counts.total) census.garbage.insert(font);
  }
  return census;
}

// The last character of a run's text is an ASCII letter or digit (a multi-byte character never
// ends in an ASCII byte).
bool ends_with_ascii_word(const std::string& text) {
  return !text.empty() && is_ascii_word(static_cast<unsigned char>(text.back()));
}

}  // namespace

pdfium::ViewportRect viewport_box(const pdfium::ViewportTransform& transform, float left, float bottom, float right,
                                  float top) {
  const pdfium::Point a = transform.apply(left, bottom);
  const pdfium::Point b = transform.apply(right, top);
  return {numeric::minIgnoringNaN(a.x, b.x), numeric::minIgnoringNaN(a.y, b.y), numeric::maxIgnoringNaN(a.x, b.x),
          numeric::maxIgnoringNaN(a.y, b.y)};
}

std::vector<types::TextItem> extract_page_text_items(const pdfium::Page& page, const pdfium::TextPage& text,
                                                     const pdfium::Edges& viewBox,
                                                     const glyph_resolver::GlyphResolver* resolver,
                                                     bool emitWordBoxes, bool collectMetadata,
                                                     const std::unordered_set<std::uint32_t>& mathChars,
                                                     std::span<const std::optional<FPDF_PAGEOBJECT>> textObjects) {
  std::vector<types::TextItem> items;
  const int count = text.char_count();
  if (count < 1) return items;
  const bool debug = trace::switchIsSet("QUORREL_DEBUG");
  const bool debugGaps = trace::switchIsSet("QUORREL_DEBUG_GAPS");

  CharWindow window(text);
  if (textObjects.size() != static_cast<std::size_t>(count)) textObjects = {};
  Census census = take_census(text, count, window, textObjects);
  debug_line(debug, "char_count=" + std::to_string(count) +
                        ", skip_invisible=" + (census.skip_invisible ? "true" : "false"));

  const text_clip::TextClip clip(page);
  const int rotation = page.rotation();
  const pdfium::ViewportTransform transform = page.viewport_transform(viewBox);
  SegmentBuilder builder(emitWordBoxes, collectMetadata);
  ObjMetaCache metas;
  GlyphDecoder decoder(std::move(census.garbage), resolver, trace::switchIsSet("QUORREL_DEBUG_GLYPH"));
  GapSamples gapSamples;

  for (int i = 0; i < count; ++i) {
    pdfium::CharRef ref = window.ref(i);
    if (!census.memos.empty()) ref.memo = census.memos[static_cast<std::size_t>(i)];
    if (clip.hides(ref)) {
      builder.flush(items);
      continue;
    }
    if (!mathChars.empty() && mathChars.contains(static_cast<std::uint32_t>(i))) {
      builder.flush(items);
      continue;
    }
    const std::uint32_t u = ref.unicode();
    const bool generated = ref.is_generated();
    // Trace lines are only put together when tracing is on.
    const auto at = [i] { return "i=" + std::to_string(i) + " "; };

    if (census.skip_invisible) {
      const auto mode = ref.render_mode();
      if (mode && *mode == kRenderModeInvisible) {
        if (debug) debug_line(true, at() + "SKIP invisible char='" + shown(u) + "' unicode=0x" + trace::hexUpper(u, 4));
        continue;
      }
    }

    // The character, what follows it from the same glyph, and whether decoding gave it.
    char32_t c = 0;
    std::string_view tail;  // the decoder's cached text or the control table's
    bool decoded = false;
    bool fromTable = false;
    std::optional<std::string_view> piece;
    if (!generated) {
      piece = decoder.decode(ref, u);
      if (piece && piece->empty()) piece.reset();
    }
    if (piece) {
      std::size_t next = 0;
      c = zyvocr::base::unicode::decodeUTF8(*piece, next).value_or(0xFFFD);
      tail = piece->substr(next);
      decoded = true;
    } else {
      if (is_sentinel(u)) {
        if (debug) debug_line(true, at() + "SKIP sentinel unicode=0x" + trace::hexUpper(u, 4));
        continue;
      }
      if (const auto mapped = control_text(u)) {
        c = mapped->first;
        tail = mapped->second;
        fromTable = true;
      } else {
        if (!is_scalar(u)) {
          if (debug) debug_line(true, at() + "SKIP invalid unicode=0x" + trace::hexUpper(u, 4));
          continue;
        }
        c = static_cast<char32_t>(u);
      }
    }
    if (!fromTable) c = fold_punctuation(c);

    if (c == U'\n' || c == U'\r') {
      builder.flush(items);
      continue;
    }
    if (is_white_space(c)) {
      if (builder.active) {
        builder.pending_space = true;
        if (!generated) builder.pending_drawn_space = true;
        if (collectMetadata) {
          builder.trailing_space_generated = generated;
          builder.pending_codes.push_back(ref.char_code());
        }
      }
      if (collectMetadata && generated) builder.flush(items);
      continue;
    }
    if (generated) {
      if (debug) debug_line(true, at() + "SKIP generated char='" + utf8(c) + "' unicode=0x" + trace::hexUpper(u, 4));
      continue;
    }

    const auto looseEdges = ref.loose_box();
    if (!looseEdges) {
      if (debug) debug_line(true, at() + "SKIP no loose_char_box char='" + utf8(c) + "'");
      continue;
    }
    const Box loose = viewport_box(transform, looseEdges->left, looseEdges->bottom, looseEdges->right, looseEdges->top);
    const float looseHeight = loose.y1 - loose.y0;
    if (looseHeight < 0.5f) {
      if (debug) debug_line(true, at() + "SKIP zero-height char='" + utf8(c) + "' height=" + trace::fixed(looseHeight, 2) +
                            " vp=(" + trace::fixed(loose.x0, 1) + "," + trace::fixed(loose.y0, 1) + ")-(" +
                            trace::fixed(loose.x1, 1) + "," + trace::fixed(loose.y1, 1) + ")");
      continue;
    }
    const auto tightBox = ref.char_box();
    if (!tightBox) {
      if (debug) debug_line(true, at() + "SKIP no char_box char='" + utf8(c) + "'");
      continue;
    }
    const Box tight = viewport_box(transform, static_cast<float>(tightBox->left), static_cast<float>(tightBox->bottom),
                                  static_cast<float>(tightBox->right), static_cast<float>(tightBox->top));

    // The character's text object metadata, asked for at most once: the cache keeps the record
    // alive until its next question, which comes with a later character.
    const ObjTextMeta* charMeta = nullptr;
    const auto meta = [&]() -> const ObjTextMeta& {
      if (charMeta == nullptr) charMeta = metas.meta_for(ref.text_char, ref.text_object()).get();
      return *charMeta;
    };
    const auto startRun = [&] {
      builder.start(c, loose, tight, ref, decoded, rotation, meta());
      builder.append_ligature_tail(tail);
    };
    if (!builder.active) {
      startRun();
      continue;
    }

    // Deciding at an open run, in the run's own frame: a run drawn sideways or upside down is
    // measured along its direction as an upright one is.
    const Box frameLoose = builder.frame(loose);
    const Box frameTight = builder.frame(tight);
    const Box& frameBounds = builder.frame_bounds;
    const float h = frameBounds.y1 - frameBounds.y0;
    const float w = frameBounds.x1 - frameBounds.x0;
    const auto k = static_cast<float>(builder.char_count);
    const float gap = builder.tight_gap_to(c, frameTight);
    const float cw = builder.char_count == 0 ? 5.0f : builder.advance_sum > 0.0f ? builder.advance_sum / k : w / k;
    const float unit = numeric::maxIgnoringNaN(
        numeric::maxIgnoringNaN(0.5f * numeric::maxIgnoringNaN(std::fabs(h), builder.font_size), w / k), cw);
    const bool backwardJump = unit > 0.0f && gap < -3.0f * unit && !is_combining(c);
    const bool sameBand = frameLoose.y0 < frameBounds.y1 + kBandSlack && frameBounds.y0 - kBandSlack < frameLoose.y1;
    // PDFium may hand a turned line's pieces over last first: a character lying wholly before the
    // previous one then starts a run of its own, and the runs are joined in reading order below.
    const bool turnedBack = builder.turns != 0 && builder.direction != kDirectionRightToLeft &&
                            !builder.visual_order && frameTight.x1 <= builder.last_tight_left && !is_combining(c);
    const bool lineChange = turnedBack || builder.lies_below(frameTight, kLineDrop) || backwardJump ||
                            (w > 20.0f && gap < -0.5f * w) || (gap < -5.0f && builder.lies_below(frameTight, 0.0f));
    const bool pending = builder.pending_space;
    const bool dotLeader =
        starts_dot_leader(c, pending, builder.text_has_non_dot_content(), builder.char_count, gap, cw);

    // The space width of this character's font at size 1, when the font gives one.
    const float absHeight = std::fabs(frameLoose.y1 - frameLoose.y0);
    const auto spaceWidth = [&] { return meta().space_width; };

    if (debugGaps && sameBand && gap > 0.0f && !lineChange) {
      const float looseGap = builder.loose_gap_to(c, frameTight);
      const auto width = spaceWidth();
      const float sw = width ? *width * absHeight : -1.0f;
      const float fs = builder.font_size > 0.0f ? builder.font_size : h;
      const bool split = gap >= kWideGap || (pending && gap > kSpacedGapChars * cw);
      trace::writeTraceLine("[gap] " + std::string(split ? "SPLIT" : "merge") + " gap=" + trace::fixed(gap, 2) +
                            " loose=" + trace::fixed(looseGap, 2) + " sw=" + trace::fixed(sw, 2) +
                            " g/sw=" + trace::fixed(sw > 0.0f ? looseGap / sw : 0.0f, 2) + " fs=" + trace::fixed(fs, 2) +
                            " g/fs=" + trace::fixed(fs > 0.0f ? gap / fs : 0.0f, 2) + " avgcw=" + trace::fixed(cw, 2) +
                            " g/cw=" + trace::fixed(gap / std::fmax(cw, 0.1f), 2) + " ps=" + (pending ? "1" : "0") +
                            " -> after='" + prefix(builder.text, 20) + "' next='" + utf8(c) + "'\n");
    }

    if (dotLeader || gap >= kWideGap || !sameBand || lineChange || (pending && gap > kSpacedGapChars * cw)) {
      builder.flush(items);
      startRun();
      continue;
    }
    // A word in another style (bold, italic, monospaced) starts an item of its own, so that its
    // font is the item's. Only at a word break, since an item joins its neighbours with a space,
    // and only for a word of letters or digits: a sign between words (the roman "=" of a formula
    // set in italics) takes no style of its own.
    const auto styleChanges = [&] {
      return zyvocr::base::unicode::isAlphanumeric(c) &&
             meta().style != builder.font_style;
    };
    if (pending) {
      if (styleChanges()) {
        builder.flush(items);
        startRun();
        continue;
      }
      if (builder.font_name && ends_with_ascii_word(builder.text) && is_ascii_word(c) && absHeight != 0.0f) {
        const float looseGap = builder.loose_gap_to(c, frameTight);
        if (looseGap > 0.0f) gapSamples.add(*builder.font_name, looseGap / absHeight);
      }
      builder.commit_pending_space();
      builder.push_char(c, loose, tight, ref, decoded);
      builder.append_ligature_tail(tail);
      continue;
    }

    // Missing-space test.
    const float looseGap = builder.loose_gap_to(c, frameTight);
    const float threshold = missing_space_threshold(spaceWidth(), absHeight, builder.font_name, gapSamples);
    if (looseGap > threshold && threshold > 0.0f && is_ascii_word(c) && ends_with_ascii_word(builder.text)) {
      if (styleChanges()) {
        builder.flush(items);
        startRun();
        continue;
      }
      builder.text += ' ';
      builder.break_word();
    }
    builder.push_char(c, loose, tight, ref, decoded);
    builder.append_ligature_tail(tail);
  }
  builder.flush(items);
  join_turned_runs(items, std::move(builder.run_ends), gapSamples);

  const pdfium::Size size = page.viewport_size(viewBox);
  const std::size_t before = items.size();
  std::erase_if(items, [&](const types::TextItem& item) {
    const bool inside = item.x < size.width && item.x + std::fmax(item.width, 0.1f) > 0.0f &&
                        item.y < size.height && item.y + std::fmax(item.height, 0.1f) > 0.0f;
    return !inside;
  });
  if (items.size() != before) debug_line(debug, "off-page clip removed " + std::to_string(before - items.size()) + " items");
  debug_line(debug, "items before dedup: " + std::to_string(items.size()));
  if (items.size() >= 2) {
    const std::size_t undeduplicated = items.size();
    dedup_overlapping_items(items, debug);
    if (items.size() != undeduplicated) {
      debug_line(debug, "dedup removed " + std::to_string(undeduplicated - items.size()) + " items (" +
                            std::to_string(undeduplicated) + " \u2192 " + std::to_string(items.size()) + ")");
    }
  }
  return items;
}

}  // namespace quorrel::extract
