// The text run the character stream is building on a page: its text, box, the previous
// character's edges, direction, font metadata, words and character codes. The stream decides for
// each character whether it opens a run, joins the open one or ends it; the builder carries those
// decisions out and turns a finished run into a text item. One builder serves every run of a page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfium/font.h"
#include "pdfium/page.h"
#include "pdfium/text_page.h"
#include "quorrel/extract/obj_meta.h"
#include "quorrel/types/text_item.h"

namespace quorrel::extract {

// A box in viewport space as (x0, y0, x1, y1).
using Box = pdfium::ViewportRect;

// What the builder reads of a character's reference: its font code, PDFium's Unicode value, and
// whether that value comes from a missing or broken map.
struct CharFacts {
  std::uint32_t char_code = 0;
  std::uint32_t unicode = 0;
  bool unicode_map_error = false;
};
CharFacts char_facts(const pdfium::CharRef& ref);

// Direction classes of a run: the last strong character was left to right, right to left, or
// there was none yet.
inline constexpr int kDirectionLeftToRight = 0;
inline constexpr int kDirectionRightToLeft = 1;
inline constexpr int kDirectionNone = 2;

// Hebrew, Arabic, Syriac, Thaana, NKo and the other right-to-left blocks.
bool is_right_to_left(char32_t c);
// A letter that is not right to left: an ASCII letter, or from U+00AA on a character with the
// Alphabetic property.
bool is_left_to_right_letter(char32_t c);

// The limits the character stream applies between a run and the character after it, in the run's
// frame; joining turned runs applies them too.
namespace run_limits {
inline constexpr float kWideGap = 15.0f;           // a gap this wide ends the run
inline constexpr float kBandSlack = 2.0f;          // the band a character must overlap, widened by this
inline constexpr float kLineDrop = 2.0f;           // a character lower by more than this is on a new line
inline constexpr float kSpacedGapChars = 2.2f;     // after white space, a gap of more characters ends the run
inline constexpr float kLeaderGapChars = 2.0f;     // a full stop farther off than this starts a leader
inline constexpr float kSpaceWidthShare = 0.7f;    // a missing space is a gap over this share of a space
inline constexpr float kDefaultGapShare = 0.35f;   // ... or, without a space width, of the height
}  // namespace run_limits

// What putting turned runs back in reading order needs of a finished run: its two ends and its
// measures, in the run's own frame (SegmentBuilder::frame).
struct RunEnds {
  int turns = 0;
  // Read left to right in its frame (no right-to-left letter, not drawn in visual order).
  bool left_to_right = true;
  char32_t first_char = 0;
  Box first_loose;
  Box first_tight;
  std::optional<float> first_space_width;  // of the first character's font, at size 1
  float last_tight_right = 0;
  float last_loose_right = 0;
  float last_tight_bottom = 0;
  Box frame_bounds;
  float font_size = 0;
  float advance_sum = 0;
  std::uint64_t char_count = 0;
  std::uint64_t unmapped_count = 0;
  bool non_dot = false;  // the text holds something other than dots and spaces
};

class SegmentBuilder {
 public:
  SegmentBuilder(bool emitWordBoxes, bool collectMetadata)
      : emit_word_boxes(emitWordBoxes), collect_metadata(collectMetadata) {}

  // Opens a run with `c`, its loose box `loose`, its tight box `tight`; `decoded` when the
  // character's text came from glyph decoding; `pageRotation` in quarter turns (0 to 3).
  void start(char32_t c, const Box& loose, const Box& tight, const pdfium::CharRef& ref, bool decoded,
             int pageRotation, const ObjTextMeta& meta);
  // The same with the reference's facts read beforehand; `angle` is the character's direction in
  // radians, negative when unknown.
  void start(char32_t c, const Box& loose, const Box& tight, const CharFacts& facts, float angle, bool decoded,
             int pageRotation, const ObjTextMeta& meta);

  // Appends a character to the open run.
  void push_char(char32_t c, const Box& loose, const Box& tight, const pdfium::CharRef& ref, bool decoded);
  void push_char(char32_t c, const Box& loose, const Box& tight, const CharFacts& facts, bool decoded);

  // With word boxes on: appends the character to the current word, starting one if none is open.
  void add_word_char(char32_t c, const Box& loose);
  // Ends the open word; a word with something left after trimming white space becomes a WordBox.
  void break_word();
  // The gap from the previous character's loose box to this character's tight box in reading
  // direction (right to left when the run is, or when it has no strong character and `c` is).
  // Boxes handed to this and the two below are in the run's own frame (`frame`).
  float loose_gap_to(char32_t c, const Box& tight) const;
  // The gap from the previous character's tight box to this one's, in the same reading direction.
  float tight_gap_to(char32_t c, const Box& tight) const;
  // The character's tight box lies more than `by` below the previous character's.
  bool lies_below(const Box& tight, float by) const;
  // A viewport box seen in the run's own frame: the run's quarter turn taken off, so that the run
  // advances towards larger x and its next line lies towards larger y whichever way it is turned.
  Box frame(const Box& box) const;
  // Writes a pending space: ends the word, appends U+0020 and the white space's codes.
  void commit_pending_space();
  // The extra characters of a decoded glyph (a ligature's tail); boxes and counts stay.
  void append_ligature_tail(std::string_view tail);
  // Anything other than space, full stop, middle dot and bullet.
  static bool has_non_dot_content(std::string_view text);
  // The same for the open run's text, scanning only what was appended since the last question.
  bool text_has_non_dot_content();
  // Closes the run: appends its item to `out` unless its text is only white space, and resets the
  // builder. An idle builder is left alone.
  void flush(std::vector<types::TextItem>& out);

  // The run under construction. Read by the character stream for its decisions; `pending_space`,
  // `pending_codes` and `trailing_space_generated` are set by it.
  bool active = false;
  std::string text;
  std::uint64_t char_count = 0;
  // Characters without a usable Unicode mapping that decoding did not repair.
  std::uint64_t unmapped_count = 0;
  Box bounds;  // union of the loose boxes so far
  float last_tight_right = 0;
  float last_tight_left = 0;
  float last_loose_right = 0;
  float last_loose_left = 0;
  float last_tight_bottom = 0;
  int direction = kDirectionNone;
  std::optional<pdfium::Font> font;
  float font_size = 0;
  float rotation = 0;  // degrees
  // The quarter turns (0 to 3, clockwise on the page) nearest to the run's rotation. Gaps and line
  // changes are measured in the frame this gives, so a run drawn sideways or upside down is
  // measured along its own direction. The last-character edges and `frame_bounds` are in it.
  int turns = 0;
  Box frame_bounds;
  // Right-to-left letters that follow each other advance rightward: the producer drew the run in
  // visual order. Gaps are then measured rightward and the text is put in reading order at the end.
  bool visual_order = false;
  bool last_right_to_left = false;  // the previous character is a right-to-left one
  float advance_sum = 0;
  std::optional<std::string> font_name;
  std::optional<std::string> fill_color;
  std::optional<std::string> stroke_color;
  std::optional<float> font_height;
  std::optional<float> font_ascent;
  std::optional<float> font_descent;
  std::optional<std::int32_t> font_weight;
  std::optional<std::int32_t> font_flags;
  projection::FontStyle font_style;  // of the first character's font
  std::optional<std::int32_t> mcid;
  bool named_embedded = false;
  bool font_is_buggy = false;
  bool pending_space = false;
  std::vector<std::uint32_t> pending_codes;
  bool trailing_space_generated = false;
  std::vector<std::uint32_t> char_codes;
  std::vector<types::WordBox> words;
  bool word_active = false;
  std::string word_text;
  Box word_bounds;

  // Of the pending white space, a character PDFium did not generate; set by the character stream.
  bool pending_drawn_space = false;

  // The page's switches; they survive every reset.
  bool emit_word_boxes;
  bool collect_metadata;
  // The ends of every run flushed into an item, in order; they survive every reset.
  std::vector<RunEnds> run_ends;

 private:
  void take_edges(const Box& loose, const Box& tight);
  // Reading right to left in the run's frame: a right-to-left run not drawn in visual order.
  bool reads_leftward(char32_t c) const;
  void count_char(char32_t c, const CharFacts& facts, bool decoded);
  void check_suspicious(std::uint32_t unicode);
  void reset();

  // What text_has_non_dot_content has read of `text`, and whether it found anything but dots.
  std::size_t dots_scanned_ = 0;
  bool non_dot_seen_ = false;
  // The run's first character as RunEnds keeps it.
  RunEnds first_;
};

}  // namespace quorrel::extract
