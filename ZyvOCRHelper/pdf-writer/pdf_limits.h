// Every bound the strict PDF code puts on its input, in one place. A hostile file meets one of these
// long before it can exhaust memory, time or the stack; nothing here is ever adjusted at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyvocr {

struct ZyvOCRPdfLimits {
  // ---- object syntax ----
  // Containers nest at most this many levels below a top-level value (which has depth 0).
  static constexpr int valueDepth = 64;
  // Values one parser may begin over its whole life, nested ones included.
  static constexpr std::size_t valuesPerParser = 200'000;
  // Bytes of one keyword or number token, and of one decoded name.
  static constexpr std::size_t tokenBytes = 256;
  static constexpr std::size_t nameBytes = 256;
  // Decoded bytes of one literal or hexadecimal string (8 MiB).
  static constexpr std::size_t stringBytes = 8'388'608;
  // Parenthesis levels inside a literal string, the outer pair included.
  static constexpr int literalParenthesisDepth = 64;
  static constexpr std::size_t arrayElements = 100'000;
  static constexpr std::size_t dictionaryEntries = 10'000;
  static constexpr std::int64_t maximumGeneration = 65'535;
  // An array of at least this many numbers, read from a document's bytes, is kept as its byte
  // range and read again when used, instead of as one value per number.
  static constexpr std::size_t rangedNumberArray = 16;

  // ---- file and cross-reference table ----
  static constexpr std::uint64_t minimumFileBytes = 17;
  static constexpr std::uint64_t maximumFileBytes = 2'147'483'648;  // 2 GiB
  // "startxref" must lie wholly within this many bytes at the end of the file.
  static constexpr std::size_t startxrefWindow = 1'024;
  static constexpr std::int64_t maximumObjectNumber = 999'999;
  static constexpr std::int64_t xrefEntries = 1'000'000;
  static constexpr std::int64_t maximumTrailerSize = 1'000'000;
  static constexpr std::size_t idStringBytes = 128;
  // Objects parsed and cached per document, and objects being parsed at once (the Length chain).
  static constexpr std::size_t cachedObjects = 100'000;
  // Values the cached objects of one document hold one by one (numbers kept as a byte range do not
  // count): the bound on the memory a document's parsed objects take, whatever the file holds.
  static constexpr std::size_t heldValuesPerDocument = 2'000'000;
  static constexpr std::size_t objectsResolvingAtOnce = 64;

  // ---- page tree, resources and fonts ----
  static constexpr int pageTreeDepth = 63;  // deepest node depth; the root has depth 0
  static constexpr std::size_t pageTreeNodes = 20'000;
  static constexpr int formNestingDepth = 31;
  static constexpr std::size_t distinctFonts = 256;
  static constexpr std::size_t xobjectEntries = 10'000;
  static constexpr std::size_t fontProgramBytes = 33'554'432;         // 32 MiB each
  static constexpr std::size_t unicodeMapBytes = 8'388'608;           // 8 MiB each
  static constexpr std::size_t allFontProgramBytes = 134'217'728;     // 128 MiB together
  static constexpr std::size_t allUnicodeMapBytes = 33'554'432;       // 32 MiB together
  static constexpr double mediaBoxSide = 100'000.0;                   // exclusive

  // ---- incremental update ----
  static constexpr std::size_t contentReplacementBytes = 4'096;
  static constexpr std::size_t unicodeMapReplacements = 256;
  static constexpr std::size_t copySliceBytes = 1'048'576;
  static constexpr std::int64_t maximumXrefOffset = 9'999'999'999;

  // ---- overlay import ----
  static constexpr std::size_t overlayStreamBytes = 8'388'608;        // decoded, per content stream
  static constexpr std::size_t overlayPageContentBytes = 8'388'607;   // decoded, all streams of a page
  static constexpr std::size_t overlayImportedBytes = 134'217'728;    // one call
  static constexpr std::size_t overlayCopiedStreamBytes = 33'554'432; // one raw stream
  static constexpr int overlayImportDepth = 63;
  static constexpr std::size_t overlayImportedObjects = 10'000;
  static constexpr int overlayResourceNameSuffixes = 9'999;
  static constexpr double overlayBoxTolerance = 0.001;
};

}  // namespace zyvocr
