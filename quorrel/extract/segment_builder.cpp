/*
 * Gathers characters into runs and turns each run into a text item. `start` opens a run,
 * `push_char` extends it, `commit_pending_space` writes a space that was only noted so far, and
 * `flush` emits the item and clears the builder for the next run. Boxes are kept twice: as they
 * lie on the page for the item and its words, and turned into a reading frame for the gap tests.
 * `flush` also records the run's end data in `run_ends`, which outlives the single run.
 */
#include "quorrel/extract/segment_builder.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/bidi/bidi.h"

namespace quorrel::extract {
namespace {

namespace numeric = zyvocr::base::numeric;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDegreesPerRadian = 57.29578f;
// An angle this close below a full turn reads as 0.
constexpr float kFullTurnTolerance = 0.0001f;
constexpr float kDegreesPerQuarterTurn = 90.0f;

void widen(Box& box, const Box& by) {
  box.x0 = numeric::minIgnoringNaN(box.x0, by.x0);
  box.y0 = numeric::minIgnoringNaN(box.y0, by.y0);
  box.x1 = numeric::maxIgnoringNaN(box.x1, by.x1);
  box.y1 = numeric::maxIgnoringNaN(box.y1, by.y1);
}

void append_utf8(std::string& text, char32_t c) { zyvocr::base::unicode::appendCodePoint(text, c); }

// Space, full stop, middle dot and bullet; a run of nothing else counts as having no content of
// its own.
bool is_dot_like(char32_t c) { return c == U' ' || c == U'.' || c == 0x00B7 || c == 0x2022; }

// The run's direction in degrees from the first character's angle: a negative size mirrors the
// text, and the page's own turn is taken off (the viewport shows the page turned).
float run_rotation(float angle, float metaFontSize, int pageRotation) {
  // Written as a negation so that NaN, like a negative angle, gives 0.
  if (!(angle >= 0.0f)) return 0.0f;
  float a = angle;
  if (metaFontSize < 0.0f) a += kPi;
  // Angle 0 on a page with rotation 1 becomes -3π/2, which the wrap below turns into π/2, so 90
  // degrees.
  if (pageRotation == 1) a -= 3.0f * kPi / 2.0f;
  if (pageRotation == 2) a -= kPi;
  if (pageRotation == 3) a -= kPi / 2.0f;
  a = std::fmod(a, kTwoPi);
  // `fmod` keeps the sign of its first operand, so a negative remainder still needs one full turn
  // added.
  if (a < 0.0f) a += kTwoPi;
  if (kTwoPi - a < kFullTurnTolerance) return 0.0f;
  return a * kDegreesPerRadian;
}

}  // namespace

CharFacts char_facts(const pdfium::CharRef& ref) {
  return {ref.char_code(), ref.unicode(), ref.has_unicode_map_error()};
}

bool is_right_to_left(char32_t c) {
  if (c < 0x0590) return false;  // most text: one test
  return (c >= 0x0590 && c <= 0x07BF) || (c >= 0x0800 && c <= 0x085F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF);
}

bool is_left_to_right_letter(char32_t c) {
  if (is_right_to_left(c)) return false;
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
  // Between ASCII and U+00AA there are no letters, so the table lookup is spared for those
  // characters.
  return c >= 0x00AA && zyvocr::base::unicode::isAlphabetic(c);
}

// Expects boxes already passed through `frame`, since the gap tests compare these edges with
// framed ones. `y1` is the bottom because y grows downwards.
void SegmentBuilder::take_edges(const Box& loose, const Box& tight) {
  last_tight_right = tight.x1;
  last_loose_right = loose.x1;
  last_tight_left = tight.x0;
  last_loose_left = loose.x0;
  last_tight_bottom = tight.y1;
}

// Turns a page box by the run's quarter turns so that its text advances towards larger x. With one
// turn, (10, 20, 14, 50) becomes (20, -14, 50, -10): the negated edges also swap places, which
// keeps x0 below x1.
Box SegmentBuilder::frame(const Box& box) const {
  switch (turns) {
    case 1: return {box.y0, -box.x1, box.y1, -box.x0};
    case 2: return {-box.x1, -box.y1, -box.x0, -box.y0};
    case 3: return {-box.y1, box.x0, -box.y0, box.x1};
    default: return box;
  }
}

// The run's latest strong character decides, and `c` itself only while there has been none.
// Right-to-left text stored in drawn order still advances to the right, hence the exception.
bool SegmentBuilder::reads_leftward(char32_t c) const {
  const bool rightToLeft = direction == kDirectionRightToLeft || (direction == kDirectionNone && is_right_to_left(c));
  return rightToLeft && !visual_order;
}

// Digits and punctuation leave `direction` as it was but clear `last_right_to_left`, which speaks
// of this one character only. Spaces from `commit_pending_space` and ligature tails do not pass
// through here, so `char_count` can be smaller than the number of characters in `text`.
void SegmentBuilder::count_char(char32_t c, const CharFacts& facts, bool decoded) {
  last_right_to_left = is_right_to_left(c);
  if (last_right_to_left) {
    direction = kDirectionRightToLeft;
  } else if (is_left_to_right_letter(c)) {
    direction = kDirectionLeftToRight;
  }
  ++char_count;
  if (facts.unicode_map_error && !decoded) ++unmapped_count;
}

// Takes the raw value from the character's facts, not the `c` that goes into the text. Once set,
// the flag holds for the rest of the run.
void SegmentBuilder::check_suspicious(std::uint32_t unicode) {
  // An embedded, named font that maps a glyph to private use or a control character has a broken
  // map. The private-use range starts one above U+E000 here, unlike the page census.
  if (!named_embedded || font_is_buggy) return;
  if ((unicode >= 0xE001 && unicode <= 0xF8FF) || unicode < 0x20 || (unicode >= 0x7F && unicode <= 0x9F)) {
    font_is_buggy = true;
  }
}

void SegmentBuilder::start(char32_t c, const Box& loose, const Box& tight, const pdfium::CharRef& ref, bool decoded,
                           int pageRotation, const ObjTextMeta& meta) {
  start(c, loose, tight, char_facts(ref), ref.text_char.angle(), decoded, pageRotation, meta);
}

// Does not write out a run that is still open: its text and words are dropped here, so `flush` has
// to come first.
void SegmentBuilder::start(char32_t c, const Box& loose, const Box& tight, const CharFacts& facts, float angle,
                           bool decoded, int pageRotation, const ObjTextMeta& meta) {
  text.clear();
  // The scan position is a byte offset into `text`, so it must go back to 0 whenever the text is
  // emptied.
  dots_scanned_ = 0;
  non_dot_seen_ = false;
  append_utf8(text, c);
  bounds = loose;
  direction = kDirectionNone;
  char_count = 0;
  unmapped_count = 0;
  count_char(c, facts, decoded);

  active = true;
  pending_space = false;
  trailing_space_generated = false;
  if (collect_metadata) pending_codes.clear();
  words.clear();
  word_active = false;
  add_word_char(c, loose);
  advance_sum = 0.0f;
  if (collect_metadata) char_codes.assign(1, facts.char_code);

  font_name = meta.font_name;
  // Measured as drawn: a `1 Tf` under a scaling matrix gives glyph widths in the same units as the
  // gaps between the boxes.
  font_size = meta.font_size > 0.0f && meta.drawn_size > 0.0f ? meta.drawn_size : std::fabs(loose.y1 - loose.y0);
  font_weight = meta.font_weight;
  font_flags = meta.font_flags;
  font_style = meta.style;
  fill_color = meta.fill_color;
  stroke_color = meta.stroke_color;
  mcid = meta.mcid;

  // The order matters: `turns` comes from `rotation`, and `frame` reads `turns`, so framing any
  // earlier would use the previous run's turn.
  rotation = run_rotation(angle, meta.font_size, pageRotation);
  // Rounds to the nearest quarter: 92 degrees gives 1, and 358 gives 4, which the remainder brings
  // back to 0.
  turns = static_cast<int>(std::lround(rotation / kDegreesPerQuarterTurn)) % 4;
  const Box framedLoose = frame(loose);
  const Box framedTight = frame(tight);
  frame_bounds = framedLoose;
  take_edges(framedLoose, framedTight);
  // The first character's half of the end data is stored now; `flush` copies it and fills in the
  // rest.
  first_ = RunEnds{};
  first_.first_char = c;
  first_.first_loose = framedLoose;
  first_.first_tight = framedTight;
  if (meta.font) first_.first_space_width = meta.space_width;

  named_embedded = false;
  font_is_buggy = false;
  font_ascent.reset();
  font_descent.reset();
  font.reset();
  if (meta.font) {
    named_embedded = meta.named_embedded;
    font_is_buggy = meta.generic_name;
    // The same condition chose `font_size` above: with a drawn size the metrics come from `meta`,
    // otherwise the font is asked for them at the height of the character's box.
    if (meta.font_size > 0.0f && meta.drawn_size > 0.0f) {
      font_ascent = meta.font_ascent;
      font_descent = meta.font_descent;
    } else {
      font_ascent = meta.font->ascent(font_size);
      font_descent = meta.font->descent(font_size);
    }
    // A glyph without a width adds nothing; if the sum stays 0, `flush` leaves `textWidth` unset.
    if (const auto width = meta.font->glyph_width_from_char_code(facts.char_code, font_size)) advance_sum += *width;
    font = meta.font;
  }

  font_height.reset();
  if (meta.scale) font_height = font_size;

  check_suspicious(facts.unicode);
}

void SegmentBuilder::push_char(char32_t c, const Box& loose, const Box& tight, const pdfium::CharRef& ref, bool decoded) {
  push_char(c, loose, tight, char_facts(ref), decoded);
}

// Needs a run opened by `start`, whose `turns` and font it goes on using. A space noted before
// this character must be committed first, or it would land after it.
void SegmentBuilder::push_char(char32_t c, const Box& loose, const Box& tight, const CharFacts& facts, bool decoded) {
  const Box framedLoose = frame(loose);
  const Box framedTight = frame(tight);
  // Two right-to-left characters in a row whose centres move rightwards show that the text is
  // stored as drawn: centres 100 then 106 set the flag, 100 then 94 do not. This must run before
  // `take_edges` and `count_char` overwrite the previous character's values.
  if (!visual_order && last_right_to_left && is_right_to_left(c)) {
    const float advance = (framedTight.x0 + framedTight.x1) / 2.0f - (last_tight_left + last_tight_right) / 2.0f;
    visual_order = advance > 0.0f;
  }
  append_utf8(text, c);
  add_word_char(c, loose);
  widen(bounds, loose);
  widen(frame_bounds, framedLoose);
  take_edges(framedLoose, framedTight);
  count_char(c, facts, decoded);
  if (collect_metadata) char_codes.push_back(facts.char_code);
  if (font) {
    if (const auto width = font->glyph_width_from_char_code(facts.char_code, font_size)) advance_sum += *width;
  }
  check_suspicious(facts.unicode);
}

// Word boxes use the unframed box, so they share the page coordinates of `bounds`.
void SegmentBuilder::add_word_char(char32_t c, const Box& loose) {
  if (!emit_word_boxes) return;
  if (!word_active) {
    word_bounds = loose;
    word_text.clear();
    word_active = true;
  } else {
    widen(word_bounds, loose);
  }
  append_utf8(word_text, c);
}

// Harmless when no word is open. A word of white space alone leaves no box, and `word_text` is
// cleared only when the next word begins.
void SegmentBuilder::break_word() {
  if (!word_active) return;
  const std::string_view trimmed = zyvocr::base::unicode::trimWhiteSpace(word_text);
  if (!trimmed.empty()) {
    words.push_back({std::string(trimmed), word_bounds.x0, word_bounds.y0, word_bounds.x1 - word_bounds.x0,
                     word_bounds.y1 - word_bounds.y0});
  }
  word_active = false;
}

// `tight` must be in the run's frame like the stored edges. With the last loose edge at 50, a next
// box starting at 53 gives 3, as does one ending at 47 in leftward text; a negative gap means
// overlap.
float SegmentBuilder::loose_gap_to(char32_t c, const Box& tight) const {
  return reads_leftward(c) ? last_loose_left - tight.x1 : tight.x0 - last_loose_right;
}

float SegmentBuilder::tight_gap_to(char32_t c, const Box& tight) const {
  return reads_leftward(c) ? last_tight_left - tight.x1 : tight.x0 - last_tight_right;
}

bool SegmentBuilder::lies_below(const Box& tight, float by) const {
  return tight.y0 > last_tight_bottom + by;
}

// Called once another character is known to follow, so a run does not end in a space. However many
// codes are pending, one space is written, and the word is closed before it.
void SegmentBuilder::commit_pending_space() {
  if (!pending_space) return;
  break_word();
  text += ' ';
  if (collect_metadata) {
    char_codes.insert(char_codes.end(), pending_codes.begin(), pending_codes.end());
    pending_codes.clear();
  }
  pending_space = false;
  pending_drawn_space = false;
  trailing_space_generated = false;
}

// Adds the further letters of a glyph already pushed: its box, code and advance are counted, so
// only the text grows.
void SegmentBuilder::append_ligature_tail(std::string_view tail) {
  text += tail;
  if (word_active) word_text += tail;
}

bool SegmentBuilder::has_non_dot_content(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // An ill-formed sequence reads as U+FFFD, which is no dot.
    const auto c = zyvocr::base::unicode::decodeUTF8(text, at);
    if (!c || !is_dot_like(*c)) return true;
  }
  return false;
}

bool SegmentBuilder::text_has_non_dot_content() {
  // A run's text only grows until the run is flushed, so each byte is looked at once per run.
  if (!non_dot_seen_ && dots_scanned_ < text.size()) {
    // Only the new bytes are decoded: after "..." has been scanned, adding "5" looks at the "5"
    // alone.
    non_dot_seen_ = has_non_dot_content(std::string_view(text).substr(dots_scanned_));
    dots_scanned_ = text.size();
  }
  return non_dot_seen_;
}

// A run of white space alone yields neither an item nor an entry in `run_ends`, but the builder is
// still reset.
void SegmentBuilder::flush(std::vector<types::TextItem>& out) {
  if (!active) return;
  break_word();
  // A pending space at the end is left out of the text while its codes are kept, so `charCodes`
  // can be longer than the text.
  if (collect_metadata) char_codes.insert(char_codes.end(), pending_codes.begin(), pending_codes.end());

  const bool nonDot = text_has_non_dot_content();  // before the text is put in reading order
  if (visual_order) {
    text = bidi::logical_from_visual(text);
    for (types::WordBox& word : words) word.text = bidi::logical_from_visual(word.text);
    // The word drawn first is the one read last, so the list is turned round as well as each
    // word's letters.
    std::reverse(words.begin(), words.end());
  }
  // A view into `text`, which must stay unchanged until `item.text` has been copied from it.
  const std::string_view trimmed = zyvocr::base::unicode::trimWhiteSpace(text);
  if (!trimmed.empty()) {
    RunEnds ends = first_;
    ends.turns = turns;
    ends.left_to_right = !visual_order && direction != kDirectionRightToLeft;
    ends.last_tight_right = last_tight_right;
    ends.last_loose_right = last_loose_right;
    ends.last_tight_bottom = last_tight_bottom;
    ends.frame_bounds = frame_bounds;
    ends.font_size = font_size;
    ends.advance_sum = advance_sum;
    ends.char_count = char_count;
    ends.unmapped_count = unmapped_count;
    ends.non_dot = nonDot;
    // Pushed in the same branch as the item, so each item from this builder has its entry, in the
    // same order.
    run_ends.push_back(ends);

    types::TextItem item;
    item.text = std::string(trimmed);
    item.x = bounds.x0;
    item.y = bounds.y0;
    item.width = bounds.x1 - bounds.x0;
    item.height = bounds.y1 - bounds.y0;
    item.fontSize = font_size > 0.0f ? font_size : item.height;
    if (advance_sum > 0.0f) item.textWidth = advance_sum;
    // True from half the characters upwards: 3 unmapped of 6 is garbled, 2 of 5 is not.
    item.garbled = 2 * unmapped_count >= std::max<std::uint64_t>(char_count, 1);
    item.fontIsBuggy = font_is_buggy;
    item.trailingSpaceGenerated = trailing_space_generated;
    item.drawnSpaceAfter = pending_space && pending_drawn_space;
    item.rotation = rotation;
    // Copied at their final size, so that the item holds no spare capacity and the builder keeps
    // its buffers for the next run.
    item.charCodes.assign(char_codes.begin(), char_codes.end());
    item.words.assign(std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    item.fontName = std::move(font_name);
    item.fontHeight = font_height;
    item.fontAscent = font_ascent;
    item.fontDescent = font_descent;
    item.fontWeight = font_weight;
    item.fontFlags = font_flags;
    item.mcid = mcid;
    item.fillColor = std::move(fill_color);
    item.strokeColor = std::move(stroke_color);
    out.push_back(std::move(item));
  }
  reset();
}

// Assigning a fresh builder clears the run's fields without naming them, so a new field needs no
// line here unless it must survive. The two options and `run_ends` are carried across because they
// belong to more than one run.
void SegmentBuilder::reset() {
  const bool wordBoxes = emit_word_boxes;
  const bool metadata = collect_metadata;
  std::vector<RunEnds> ends = std::move(run_ends);
  // The text, code and word buffers are emptied but kept, so that the page's next run writes into
  // them without allocating again.
  std::string runText = std::move(text);
  std::string wordText = std::move(word_text);
  std::vector<std::uint32_t> pendingCodes = std::move(pending_codes);
  std::vector<std::uint32_t> charCodes = std::move(char_codes);
  std::vector<types::WordBox> wordBoxList = std::move(words);
  *this = SegmentBuilder(wordBoxes, metadata);
  // Moved out before the assignment and back after it; otherwise the entries of earlier runs would
  // be lost.
  run_ends = std::move(ends);
  runText.clear();
  wordText.clear();
  pendingCodes.clear();
  charCodes.clear();
  wordBoxList.clear();
  text = std::move(runText);
  word_text = std::move(wordText);
  pending_codes = std::move(pendingCodes);
  char_codes = std::move(charCodes);
  words = std::move(wordBoxList);
}

}  // namespace quorrel::extract
