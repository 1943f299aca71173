// Facts PDFium's public interface does not give, read from the document's own objects: qpdf over
// the copy PDFium saves of an open document (its repairs included, decrypted, object numbers
// kept). A document's copy is read at its first question and dropped when the document changes or
// closes. Everything runs under the PDFium lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfium/font_program.h"
#include "pdfium/page_cost.h"
#include "pdfium/sys/types.h"

class QPDF;
class QPDFObjectHandle;

namespace quorrel::pdfium {
class PageTreeIndex;
}

namespace quorrel::pdfium::objects {

// The /UserUnit of page `index`, a positive number; none when the page has none or the copy
// cannot be read.
std::optional<float> user_unit(FPDF_DOCUMENT document, int index);

// The object number of entry `annotIndex` of page `pageIndex`'s /Annots: 0 for a direct
// dictionary, -1 when there is no such entry or the copy cannot be read.
int annotation_object_number(FPDF_DOCUMENT document, int pageIndex, int annotIndex);

// What a font dictionary says of itself.
struct FontFacts {
  // 0 unknown, 1 Type1, 2 TrueType, 3 Type3, 4 Type0 over CIDFontType0, 5 Type0 over
  // CIDFontType2, 6 MMType1.
  int type = 0;
  // The /Encoding name, else an encoding dictionary's /BaseEncoding, else a Type0 font's CMap
  // name; empty when the encoding is implicit.
  std::string encoding;
  bool hasToUnicode = false;
  // The descriptor's Symbolic flag.
  bool symbolic = false;
  // Simple fonts: the /Differences of an encoding dictionary, by code.
  std::map<std::uint32_t, std::string> differences;
  // Type 0 fonts: the CIDToGIDMap stream's bytes (two per CID); none for an identity map.
  std::optional<std::string> cidToGidMap;
};

// A font handle tied to its dictionary, and its embedded program once read.
struct FontRecord {
  FontFacts facts;
  bool programRead = false;
  std::unique_ptr<font_program::Program> program;
};

// Where a font handle is drawn: a page, and the place of one of its text objects among the page's
// text objects in walk order (top-level objects in order, each form's objects in place of the
// form, depth first) out of `textObjectCount`.
struct FontUse {
  FPDF_DOCUMENT document = nullptr;
  int pageIndex = 0;
  std::size_t textObject = 0;
  std::size_t textObjectCount = 0;
};

// The record of a font handle already tied to its dictionary; null when not yet asked, or when it
// could not be tied.
FontRecord* known_font(FPDF_FONT font, bool* asked);

// Ties a font handle to its dictionary. The page's content is read with one record per
// text-showing operator, each with the font dictionary in use; when there are as many records as
// PDFium made text objects, the text object's record names the dictionary. Otherwise the font is
// found among the page's fonts (its resources and its forms') by `baseFont`, PDFium's name for it
// (no subset tag), when that name leads to one dictionary. Null when neither ties it. The answer
// is kept until the document changes or closes.
FontRecord* tie_font(FPDF_FONT font, const FontUse& use, const std::string& baseFont);

// The bytes each text-showing operator of page `index` shows (a TJ's strings joined), in the order
// PDFium makes text objects of them (as tie_font reads them); none when the page's content cannot
// be read.
std::optional<std::vector<std::string>> shown_bytes(FPDF_DOCUMENT document, int index);

// The font sheet (probe.h) of a simple font tied to its dictionary; none for other fonts, fonts not
// tied, or when qpdf cannot copy the dictionary.
std::optional<std::string> font_sheet(FPDF_FONT font);

// For the structure element reached from the structure tree root by the kid positions `path`:
// the object number kid `kid` refers to when it is an object reference, else -1.
int structure_kid_object_number(FPDF_DOCUMENT document, const std::vector<int>& path, int kid);

// What PDFium opened the document from: a file, through a descriptor the document holds open
// until it closes, or bytes that stay alive and unchanged until then. While the document is as
// opened, qpdf reads its objects from there, lazily, rather than from a saved copy.
struct Source {
  int file = -1;  // -1 for bytes
  std::string_view bytes;
};
void register_source(FPDF_DOCUMENT document, Source source);
// The document's input while it is as opened; null once it changed (its file's size or
// modification time since it was registered, or an edit of ours), or when it is not known.
const Source* source_of(FPDF_DOCUMENT document);
// Reads the source into `qpdf`: its bytes in place, or its file through a duplicate of the
// document's descriptor, read at positions only (never by a path; the shared offset never moves).
// Throws what qpdf throws.
void process_source(QPDF& qpdf, const Source& source);

// The document's own input as these facts read it, when qpdf reads it soundly (unencrypted, without
// a repair, the page tree counting the pages PDFium finds), with its page lookup: the probe makes
// its pages from it, so that the file's cross-reference and page tree are read once for both.
// Shared with the document's facts; none otherwise. Throws nothing.
struct SoundInput {
  std::shared_ptr<QPDF> qpdf;
  std::shared_ptr<PageTreeIndex> pages;
  // The page PDFium loads at an index, found in PDFium's order (null when there is none there): a
  // page the counts lead to elsewhere is not PDFium's. Throws what qpdf throws.
  std::function<QPDFObjectHandle(int)> pdfium_page;
};
std::optional<SoundInput> sound_input(FPDF_DOCUMENT document);

// Whether the content streams of page `index`, with the Form XObjects and Type3 glyph procedures
// they draw (each distinct stream once), decoded, come to more than `limit` bytes, counted as they
// are decoded. Asked of a document as opened only: a document our own edits
// changed holds pages that were counted before the edit. False when the document's objects cannot
// be read or do not hold the page; an answer is kept until the document changes or closes.
bool page_content_exceeds(FPDF_DOCUMENT document, int index, std::uint64_t limit);

// What page `index` makes PDFium do (page_cost.h), counted once and kept until the document changes
// or closes. Asked, like page_content_exceeds, of a document as opened only; none when its objects
// cannot be read or do not hold the page.
std::optional<PageCost> page_cost(FPDF_DOCUMENT document, int index);

// Drops what was read of the document and where it came from: called when it closes, and when it
// changes, after which its objects are read from a saved copy.
void forget_document(FPDF_DOCUMENT document);

}  // namespace quorrel::pdfium::objects
