// The probe: a copy of an open document whose fonts carry a generated ToUnicode map sending each
// character code to a private-use slot. PDFium reads the probe like the document itself, so the
// code of a character is the slot its twin in the probe gets, and the width and outline of a code
// are those upstream PDFium gives the probe font for its slot. This answers the character-code and
// by-code glyph entry points the stock library lacks.
//
// The wrapper tells the probe which pages and text pages belong to which document (handles of
// documents opened otherwise get no answers). A probe is made at the first question about a page
// from what that page and the pages after it draw with, so it costs what those pages hold whatever
// the document's length, and the pages read next find their probe made (with the fonts PDFium
// loaded for it). It closes once its pages' codes are read, unless it holds the stand-in of a font
// that later pages draw with too (a few of those stay open until the real document closes).
// Most pages need no probe: a page whose fonts are all simple reads its codes and their widths from
// a sheet of each font (font_sheet_of), made and read once per font and document, and from the
// bytes its text objects show where several codes of a font give the same characters. Pages with
// a Type0 font or right-to-left text, and those the sheets cannot tell exactly, read the probe.
// Everything runs under the PDFium lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pdfium/objects.h"
#include "pdfium/sys/types.h"

namespace quorrel::pdfium::probe {

// Probe w maps the two-byte codes from w · kBmpSlots to slots U+E000 upward (widths and outlines
// work there) and leaves every other two-byte code out, as a generated map PDFium reads code by
// code costs time in proportion to the codes it covers; one-byte codes c always get U+E000 + c.
// A probe kept without glyphs sends every CID of its TrueType-based CID fonts to no glyph, which
// spares PDFium loading a glyph for each character's box (a CID font's advances come from its
// widths alone, so origins and widths stay); outlines come from probes with glyphs.
// Probe 0 without glyphs gives the codes of most pages. A page that draws a two-byte code it leaves
// out, or whose text objects it drops (PDFium drops a text object of no width, as one glyph without
// a box is), reads its codes from the probe kAllCodes with glyphs instead, which also gives the
// codes from kBmpSlots up, on U+F0000 + code (their code comes back, their width and outline do
// not).
inline constexpr std::uint32_t kBmpSlots = 6400;
// The pages a probe holds: the page asked about and those after it, which the pages read next find
// made. PDFium loads every font of a probe anew, Type3 glyph procedures included: one probe per
// page doubled the probe's share of extracting a pdfLaTeX book (tests/data/review/markdown/gen.py),
// and on the pdfTeX Type3 book of bench/extract 16 pages a probe still cost 3 % more than one
// probe of the whole file; a probe of a page of a 3,000-page file copies the 32 pages from it on.
inline constexpr int kProbePages = 32;
inline constexpr std::uint32_t kAllCodes = 0xFFFFFFFFU;
inline constexpr std::uint32_t kNoCode = 0xFFFFFFFFU;

void register_page(FPDF_PAGE page, FPDF_DOCUMENT document, int index);
void forget_page(FPDF_PAGE page);
// The document and index of a registered page.
std::optional<std::pair<FPDF_DOCUMENT, int>> page_place(FPDF_PAGE page);
void register_text_page(FPDF_TEXTPAGE textPage, FPDF_PAGE page);
void forget_text_page(FPDF_TEXTPAGE textPage);
// Closes the document's probes; called before the document itself closes.
void forget_document(FPDF_DOCUMENT document);
// The document changed (widget flattening, rotation): later questions go to a new probe. Probes
// already made stay open until the document closes, as glyph paths handed out belong to them.
void document_changed(FPDF_DOCUMENT document);

// An open page that draws with `font`, and the place of the first of its text objects that does.
std::optional<objects::FontUse> font_use(FPDF_FONT font);

// The record of a font handle's dictionary (objects.h): tied at the first question through a text
// object of an open page that draws with the font, then kept.
objects::FontRecord* font_record(FPDF_FONT font);

// The code of character `index` in its font; kNoCode for generated characters and those without
// a twin in the probe. A page whose characters all come from simple fonts reads its codes from
// its fonts' sheets: the characters of one origin in a text object (several, for a ligature) give
// the code that alone gives them, and where several do, the bytes the text object shows tell
// which. Any character either leaves unanswered sends the page to the probe.
std::uint32_t char_code(FPDF_TEXTPAGE textPage, int index);

// How many text pages read their codes from the font sheets and how many from the probe, since
// the process started.
struct CodeSources {
  long fromSheets = 0;
  long fromProbe = 0;
};
CodeSources code_sources();
// For tests: with sheets off, every page reads its codes, and every font its widths, from the probe.
void use_sheets(bool on);
// The width in points at `fontSize` of a code of a font drawn on an open page: from the font's
// sheet for a one-byte code of a simple font, else from the probe.
std::optional<float> glyph_width(FPDF_FONT font, std::uint32_t charCode, float fontSize);
// Its outline, owned by the probe's font.
FPDF_GLYPHPATH glyph_path(FPDF_FONT font, std::uint32_t charCode, float fontSize);

// For benchmarks: while timing is on, the time spent answering char_code (a page's codes, read at
// its first question), glyph_width (for widths not found before) and glyph_path, probes made on
// the way included, adds up.
void set_timing(bool on);
std::chrono::nanoseconds time_spent();

// The document as PDFium holds it (its repairs included), decrypted, saved into memory; none when
// PDFium cannot save it.
std::optional<std::string> saved_copy(FPDF_DOCUMENT document);

// A font sheet: a one-page document that draws every one-byte code of a simple font, each in a
// text object of its own, twice (character spacing keeps a glyph of no width from dropping its
// object), on its own line from the bottom up: font /F0 is the font as it is, whose characters
// give the Unicode PDFium makes of each code; font /F1, drawn last, carries the probe's one-byte
// map, whose widths by slot are the code's. None when qpdf cannot copy the font.
inline constexpr int kSheetCodes = 256;
std::optional<std::string> font_sheet_of(const QPDFObjectHandle& font);

// What a probe is made from: `bytes`, or the open file `file` when there is one (read through an
// open file of its own, see objects::process_source). PDFium's saved copy of the document serves
// always; the document's own input only while PDFium and qpdf see the same objects in it, so it
// comes with `soundPages`, PDFium's page count: qpdf must read it without a warning (no repair,
// which might not be PDFium's) and count as many pages.
struct ProbeInput {
  std::string_view bytes;
  int file = -1;
  std::optional<int> soundPages;
};

// A document's objects as qpdf reads them, kept while the document is open, from which the probe
// of each page is made: its cross-reference is read once, and each page is found by walking down
// the page tree, so a probe costs what its page draws, not the document's length.
class ProbeSource {
 public:
  // Reads `input`; none when qpdf cannot, or, for the document's own input, not soundly.
  static std::optional<ProbeSource> open(const ProbeInput& input);
  // Reads PDFium's saved copy of the document, which it keeps.
  static std::optional<ProbeSource> saved(std::string bytes);
  // The document's own input as its facts read it soundly (objects::sound_input).
  static ProbeSource shared(objects::SoundInput input);
  ~ProbeSource();
  ProbeSource(ProbeSource&&) noexcept;
  ProbeSource& operator=(ProbeSource&&) noexcept;

  // Whether this reads the document's own input (which must stay sound).
  bool own_input() const;
  // Probe `window` (a window number or kAllCodes), with or without `glyphs`, of `count` pages
  // from page `first` on (fewer past the last page): a document holding those pages with what they
  // draw with (their content streams and resources, and what those hold; no image and nothing
  // beyond the pages, such as annotations), every font dictionary given the generated map.
  struct Pages {
    std::string bytes;
    int count = 0;  // pages it holds, from `first` on
  };
  // None when page `first` cannot be found or read; for the document's own input, also when qpdf
  // warned on the way (a repair).
  std::optional<Pages> page_probe(int first, int count, std::uint32_t window, bool glyphs);

 private:
  struct State;
  explicit ProbeSource(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quorrel::pdfium::probe
