// One input file of a file action recognised: a PDF or image document, its pages drawn and
// recognised with the user's settings by at most two workers, and the recognised lines turned
// into page text or into fixed lines for a text layer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/protocol/settings_records.h"
#include "extensions/shared/extension_settings.h"
#include "extensions/shared/item_provider.h"
#include "platform/imageio/image.h"
#include "platform/imageio/image_source.h"
#include "platform/pdfkit/document.h"

namespace zyvocr {

// One recognised line: its text after the find-and-replace steps and its box, normalised 0 to 1
// with the origin at the bottom left. The helper's observation record, never marked as a table.
using OcrObservation = ObservationPayload;

// The helper's recognition settings for an action's settings; the keys the actions do not have
// keep the helper's defaults.
SettingsPayload settingsPayload(const ZyvOCRActionExtensionSettings& settings);

// How many workers recognise a document: two when maxParallelOcrPages, the processor count and
// the page count are all at least 2, else one.
std::int64_t recognitionWorkerCount(std::int64_t maxParallelOcrPages, std::int64_t processorCount,
                                    std::int64_t pageCount);

class ZyvOCRDocument;

// Runs on the calling thread of recognizeAllPages with (page index, page count), once per page in
// the order the pages finish; the worker that finished the page waits for it.
using PageCompletion = std::function<void(std::int64_t pageIndex, std::int64_t pageCount)>;
using PageRecognizer = std::function<std::vector<OcrObservation>(const ZyvOCRDocument& document, std::int64_t pageIndex)>;

struct RecognitionOptions {
  // Cancels the recognition: each worker stops at its next check, before or after a page.
  std::stop_token stopToken;
  // The active processor count; the machine's when unset.
  std::optional<std::int64_t> processorCount;
  // Recognises one page of the document a worker uses; recognizePage when unset.
  PageRecognizer pageRecognizer;
};

class ZyvOCRDocument {
 public:
  // Opens a PDF (by extension or content) or an image file. Throws ZyvOCRExtensionError
  // ("PDF file invalid: <path>.", also for a password-protected PDF; "Could not read image: <path>.").
  explicit ZyvOCRDocument(std::string url);

  const std::string& url() const { return url_; }
  bool isPDF() const { return pdfDocument_.has_value(); }
  // The PDF's page count; 1 for an image.
  std::int64_t pageCount() const;
  // The PDF's page at a 0-based index; nothing for an image or an index outside the document.
  std::optional<platform::pdfkit::Page> pdfPage(std::int64_t pageIndex) const;
  // The absolute path the document was opened from.
  const std::string& path() const { return path_; }

  // A PDF page drawn on white at its displayed size (rotation applied) and the fixed backing
  // scale; an image file read as the helper reads it (the index is not used). Throws
  // ZyvOCRExtensionError ("No PDF page <n> in <path>.", "Could not read image: <path>.").
  platform::imageio::Image renderPage(std::int64_t pageIndex) const;

  // The page's lines in the recogniser's order, find-and-replace applied. A PDF page is drawn at
  // the helper's recognition resolution (the scan's own, else 300 dpi, within the memory of two
  // pages at once); an image file is read as renderPage reads it. Throws
  // ZyvOCRExtensionError or the recogniser's error unchanged.
  std::vector<OcrObservation> recognizePage(std::int64_t pageIndex, const ZyvOCRActionExtensionSettings& settings) const;

  // Every page's lines, in page order. With two workers (even and odd pages) each opens its own
  // document; with one, this document is used. The first failure stops the other worker and is
  // thrown; cancellation throws CancellationError. No partial result is returned.
  std::vector<std::vector<OcrObservation>> recognizeAllPages(const ZyvOCRActionExtensionSettings& settings,
                                                             const PageCompletion& pageCompletion = {},
                                                             const RecognitionOptions& options = {}) const;

  // Writes the searchable PDF of this document to `url` (searchable_pdf.cpp): one page per page,
  // the source page or a page image as background, the observations of each page as invisible
  // text. Checks `progress` for cancellation before and after each page and counts the pages
  // done in it. Throws ZyvOCRExtensionError, the page rendering's error or CancellationError;
  // the pages written before a failure stay a valid, shorter file, which the caller removes.
  void exportSearchablePDF(const std::string& url, const std::vector<std::vector<OcrObservation>>& observations,
                           const ZyvOCRActionExtensionSettings& settings, Progress* progress = nullptr) const;

  // Another document of the very file this one read (a worker's own, or the writer's of its
  // searchable PDF): its PDF loaded afresh through this one's descriptor, its image's bytes
  // shared, whatever the path names now.
  ZyvOCRDocument sameFile() const;

 private:
  // Opens the PDF `file` as this document (its messages name path_).
  void open(const std::filesystem::path& file);

  std::string url_;
  std::string path_;  // the absolute path, opened once and named in messages
  std::optional<platform::pdfkit::Document> pdfDocument_;
  // An image file's bytes, read once when it was opened: every page drawn of it is of that file.
  std::shared_ptr<const platform::imageio::ImageSource> image_;
};

// The page text: lines joined by position and settings, smart quotes when usePostProcessing and
// applySmartQuotes are both on, then the common fixes.
std::string textFromObservations(const std::vector<OcrObservation>& observations,
                                 const ZyvOCRActionExtensionSettings& settings);

// Holds a character other than white space and line breaks (Unicode White_Space).
bool hasVisibleCharacter(std::string_view text);

// The texts that hold a visible character, untrimmed, joined by zyvOCRJoinTextBlocks: a blank line
// between two, or one line break with removeAllBlankLines.
std::string joinedVisibleTexts(std::vector<std::string> texts, bool removeAllBlankLines);

// The lines with the common fixes applied to each; with repairHyphenatedLineBreaks, a line ending
// in a hyphenated word and the line below it become one line whose box covers both.
std::vector<OcrObservation> commonFixedObservations(const std::vector<OcrObservation>& observations,
                                                    const ZyvOCRActionExtensionSettings& settings);

}  // namespace zyvocr
