/*
 * Stages replaced pages on disk and decides how the finished output may be written. A caller makes
 * a private folder, names one-page files inside it, then has them merged in batches; the result
 * maps each source page to a chunk and a position within it. The streaming decision is separate:
 * cheap count tests come first, then the source is opened and searched for structure. The
 * functions share no state beyond the folder path, so the one-page files must be complete before
 * merging, which deletes them.
 */
#include "ZyvOCRHelper/export/replacement_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/export_page_thresholds.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/fs/file_error.h"
#include "base/tempfile/claimed_folders.h"
#include "base/tempfile/tempfile.h"
#include "base/uuid/uuid.h"
#include "platform/coretext/glyphless_font_sharing.h"
#include "platform/pdfkit/document.h"
#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr {

namespace fs = std::filesystem;
using platform::pdfkit::EditableDocument;
using platform::pdfkit::PageBox;

namespace {

// Used both to name new folders and to select leftovers for removal, so after a change of prefix
// the sweep no longer finds folders made under the former one.
constexpr std::string_view kSpoolPrefix = "zyvocr-export-spool-";
constexpr double kStreamingReplacedShare = 0.9;

constexpr std::string_view kCatalogStructureKeys[] = {"AcroForm",     "Collection", "Dests",          "Names",
                                                      "OCProperties", "OpenAction", "Outlines",       "PageLabels",
                                                      "Perms",        "StructTreeRoot", "Threads"};
constexpr std::string_view kPageStructureKeys[] = {"AA",        "Annots",   "Dur",           "Group",
                                                   "Metadata",  "PieceInfo", "PresSteps",    "StructParents",
                                                   "Trans",     "UserUnit", "VP"};

// Ends an error message: turns the 0-based index into the page number a reader expects and adds
// the full stop, so index 0 and "a.pdf" give "1 in a.pdf.".
std::string pageInPath(std::int64_t pageIndex, const std::string& path) {
  return std::to_string(pageIndex + 1) + " in " + path + ".";
}

}  // namespace

fs::path createReplacementSpoolDirectory() {
  const fs::path temporary = base::tempfile::temporaryDirectory();
  // The sweep runs before the new folder exists, so that folder is not among the entries it looks
  // at.
  base::tempfile::removeLeftoverFolders(temporary, kSpoolPrefix);
  const fs::path directory = temporary / (std::string(kSpoolPrefix) + base::uuid::randomUUIDString());
  // mkdir fails if the name is already taken, where std::filesystem::create_directory would accept
  // an existing folder; success therefore means this call made it, open to its owner alone.
  if (::mkdir(directory.c_str(), 0700) != 0) {
    throw base::fs::FileError::fromErrno(errno, directory, base::fs::FileAccess::write);
  }
  base::tempfile::claimFolder(directory);
  return directory;
}

// Only builds a name and creates nothing. The random part keeps two files made for one page index
// from colliding.
fs::path replacementPageSpoolFile(const fs::path& spoolDirectory, std::int64_t pageIndex) {
  return spoolDirectory / ("page-" + std::to_string(pageIndex) + "-" + base::uuid::randomUUIDString() + ".pdf");
}

bool shouldForceInitialStreamingFailureForTests() {
  const char* value = std::getenv("ZYV_EXPORT_TEST_FORCE_INITIAL_STREAMING_FAILURE");
  // The null test must come first, because a string_view cannot be built from a null pointer.
  // Values such as "true" or "01" leave the failure off.
  return value != nullptr && std::string_view(value) == "1";
}

bool pdfDictionaryContainsObject(QPDFObjectHandle dictionary, std::string_view key) {
  try {
    // The tables above hold bare names, while qpdf looks names up with their solidus: "Annots" is
    // asked for as "/Annots".
    return dictionary.isDictionary() && dictionary.hasKey("/" + std::string(key));
  } catch (const std::exception&) {
    return false;
  }
}

bool pdfRequiresStructurePreservingWriter(const EditableDocument& document) {
  // One catalog hit settles the answer before any page is read. Only a document without structure
  // costs a walk through every page.
  for (std::string_view key : kCatalogStructureKeys) {
    if (document.catalogHasKey(key)) return true;
  }
  const std::int64_t pageCount = document.numberOfPages();
  for (std::int64_t index = 0; index < pageCount; ++index) {
    const auto page = document.page(index);
    if (!page) return true;
    QPDFObjectHandle dictionary = page->dictionary();
    if (!dictionary.isDictionary()) return true;
    for (std::string_view key : kPageStructureKeys) {
      if (pdfDictionaryContainsObject(dictionary, key)) return true;
    }
  }
  return false;
}

bool shouldStreamLargeReplacementPdf(const SourceFile& sourceFile, std::int64_t pageCount,
                                     std::int64_t replacementCount) {
  if (pageCount < replacementPdfStreamingPageThreshold()) return false;
  // The casts matter: integer division would turn 950 of 1000 into 0. Of 1000 pages, 900 replaced
  // gives 0.9 and passes, while 899 gives 0.899 and does not.
  if (static_cast<double>(replacementCount) / static_cast<double>(pageCount) < kStreamingReplacedShare) return false;
  try {
    const EditableDocument source = EditableDocument::open(sourceFile.openedFile());
    // The replacement count was judged against the caller's page count, so a source that reads
    // with another count is not streamed.
    if (source.numberOfPages() != pageCount) return false;
    return !pdfRequiresStructurePreservingWriter(source);
  } catch (const std::exception&) {
    return false;
  }
}

// Works batch by batch: probe the first file, create the chunk, import the pages, close the chunk,
// delete its inputs, record it. The map's ordering puts the pages in ascending source order. A
// cancellation check sits between the steps, and an exception discards the locations gathered so
// far.
std::optional<ReplacementPdfSpool> consolidateReplacementPdfPages(const ReplacementPdfMap& replacementURLs,
                                                                  const fs::path& spoolDirectory,
                                                                  const std::string& sourcePath) {
  if (replacementURLs.empty()) return std::nullopt;
  // Builds the error without throwing it, so each call site needs its own throw.
  const auto unreadable = [&](std::int64_t pageIndex) {
    return HelperError("Could not read replacement PDF page " + pageInPath(pageIndex, sourcePath));
  };
  // The one page of a replacement file; nothing when the file is not a one-page PDF.
  const auto onlyPage = [](const fs::path& url) -> std::optional<platform::pdfkit::EditablePage> {
    try {
      const EditableDocument file = EditableDocument::open(url);
      if (file.numberOfPages() != 1) return std::nullopt;
      return file.page(0);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };

  ReplacementPdfSpool spool;
  std::vector<std::pair<std::int64_t, fs::path>> entries(replacementURLs.begin(), replacementURLs.end());
  for (std::size_t start = 0; start < entries.size(); start += kReplacementPagesPerChunk) {
    const std::size_t end = std::min(entries.size(), start + kReplacementPagesPerChunk);
    // Read before this batch is pushed at the end of the loop body, so it equals the index the
    // chunk will take in spool.chunks.
    const auto chunkIndex = static_cast<std::int64_t>(spool.chunks.size());
    throwIfExportTerminationRequested();
    try {
      // Probing the first file before the chunk exists reports a bad page as a read failure,
      // without leaving a chunk file behind for this batch.
      if (!EditableDocument::open(entries[start].second).page(0)) throw unreadable(entries[start].first);
    } catch (const platform::pdfkit::OpenError&) {
      throw unreadable(entries[start].first);
    }
    const fs::path chunkURL = spoolDirectory / ("replacement-pages-" + std::to_string(chunkIndex) + ".pdf");
    std::unique_ptr<platform::quartz::PdfContext> context;
    try {
      context = platform::quartz::PdfContext::createWithFile(chunkURL, {{"Creator", "ZyvOCR Electron"}});
    } catch (const std::exception&) {
      throw HelperError("Could not create replacement PDF spool for " + sourcePath + ".");
    }
    for (std::size_t k = start; k < end; ++k) {
      const auto& [pageIndex, url] = entries[k];
      throwIfExportTerminationRequested();
      const auto page = onlyPage(url);
      if (!page) throw unreadable(pageIndex);
      // The replacement page becomes the chunk's page as it is, its text moved into one font of
      // the chunk rather than a font a page: the written output would carry (and the
      // structure-preserving write hold) each of these a thousand times.
      try {
        context->addImportedPage(url, 0, page->box(PageBox::media),
                                 {page->box(PageBox::crop), page->box(PageBox::bleed), page->box(PageBox::trim),
                                  page->box(PageBox::art)},
                                 platform::coretext::glyphlessFontSharing(*context));
      } catch (const std::runtime_error&) {
        throw unreadable(pageIndex);
      }
      context->releaseImportedSource(url);
      // With 70 entries the chunks hold 32, 32 and 6 pages; k = 40 falls in the batch starting at
      // 32 and is recorded as chunk 1, page 8. The key stays the source page index, which may have
      // gaps.
      spool.pageLocations[pageIndex] = {chunkIndex, static_cast<std::int64_t>(k - start)};
      throwIfExportTerminationRequested();
    }
    try {
      // Closing can fail too, and must succeed before the inputs are deleted below; until then
      // they are the only finished copies of these pages.
      context->close();
    } catch (const std::exception&) {
      throw HelperError("Could not create replacement PDF spool for " + sourcePath + ".");
    }
    for (std::size_t k = start; k < end; ++k) {
      throwIfExportTerminationRequested();
      std::error_code ignored;
      // A failed deletion does not fail the export, since the chunk already holds the page; the
      // file merely stays in the spool folder.
      fs::remove(entries[k].second, ignored);
    }
    spool.chunks.push_back({chunkURL, static_cast<std::int64_t>(end - start)});
  }
  return spool;
}

}  // namespace zyvocr
