// Decides whether a source PDF's broken text layer can be healed by replacing the ToUnicode maps of
// its embedded TrueType fonts, and proves it before the export commits to it: the maps are rebuilt
// from the fonts' own cmap tables, a probe copy with the new maps is written as an incremental
// update, and its page texts are compared with the recognised texts. Only a repair that makes no
// page worse and the whole document clearly better is accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/incremental_document.h"

namespace zyvocr::ZyvOCRPdfFontRepair {

// A PDF opened for its page texts (the platform's PDF text extraction).
class TextDocument {
 public:
  virtual ~TextDocument() = default;
  virtual std::int64_t pageCount() const = 0;
  // The plain text of the page at a 0-based index; nothing when the page or its text is absent.
  virtual std::optional<std::string> pageText(std::int64_t index) const = 0;
};

// Opens a PDF for its texts; nothing when it cannot be read. The path may name an open descriptor
// of this process (base::fs::descriptorPath).
using OpenTextDocument = std::function<std::shared_ptr<TextDocument>(const std::filesystem::path&)>;

// An accepted repair.
struct Preparation {
  // The source as read by the strict reader with its font maps; the export writes its final update
  // from it.
  std::unique_ptr<ZyvOCRPdfIncrementalDocument> source;
  // ToUnicode stream object number to the new CMap text, one entry per repaired font.
  std::map<std::int64_t, std::string> replacements;
  // The probe PDF, open; its page texts are those of the repaired output. The probe file must
  // stay on disk while this is used.
  std::shared_ptr<TextDocument> repairedDocument;
};

// `visualTexts` holds one entry per source page: its recognised text, or nothing. `probeURL` must
// not exist; the probe is left there whatever the outcome (the caller owns its folder). Throws the
// strict reader's file errors, the probe writer's errors and the cancellation's error unchanged;
// every other reason not to repair gives nothing.
std::optional<Preparation> prepare(const std::filesystem::path& sourceURL, const std::filesystem::path& probeURL,
                                   const std::vector<std::optional<std::string>>& visualTexts,
                                   const ZyvOCRPdfIncrementalDocument::CheckCancellation& checkCancellation,
                                   const OpenTextDocument& openTextDocument);
// The same over the source already open as `sourceFile`: both of its readers (its texts and the
// strict reader) read that very file, whatever `sourceURL` names by then; `sourceURL` names it.
std::optional<Preparation> prepare(const std::filesystem::path& sourceURL, int sourceFile,
                                   const std::filesystem::path& probeURL,
                                   const std::vector<std::optional<std::string>>& visualTexts,
                                   const ZyvOCRPdfIncrementalDocument::CheckCancellation& checkCancellation,
                                   const OpenTextDocument& openTextDocument);

// How many pairs of the visual comparison form are matched, each at most once, by pairs of the
// text's comparison form (the size of the multiset intersection).
std::size_t matchingPairs(std::string_view text, const std::vector<std::string>& visual);

}  // namespace zyvocr::ZyvOCRPdfFontRepair
