/*
 * Measures one file as an image or a PDF and returns a record with a fresh identifier.
 * documentMetadata reads the head of the file, picks the branch by content and falls back on the
 * extension, then hands over to imageMetadata or pdfMetadata, which both finish in payload. An
 * unusable file leaves as a MetadataFailure carrying an outcome and a sentence for the user;
 * terminalMetadataMessage can later reword that sentence, which it recognises by exact comparison.
 * An optional diagnostics object travels along, and its phase is set before each stage's work, so
 * the last phase entered tells where a failure happened.
 */
#include "ZyvOCRHelper/protocol/document_metadata.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "ZyvOCRHelper/protocol/file_helpers.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/fs/system_path.h"
#include "base/uuid/uuid.h"
#include "platform/imageio/image_source.h"
#include "platform/imageio/image_type.h"
#include "pdfium/page_limits.h"
#include "platform/pdfkit/document.h"

namespace zyvocr {

namespace {

// A "%PDF-" marker that starts beyond this many bytes goes unseen; then only the extension can
// make the file a PDF.
constexpr std::size_t kTypeDetectionBytes = 1024;

// The four desktop sentences are also lookup keys: terminalMetadataMessage compares whole
// messages, so a new sentence needs its own row there or the terminal prints the desktop wording.
constexpr std::string_view kImageOpenFailed =
    "Could not open this image. If it is stored in the cloud, download it to this Mac and try again. Check whether "
    "it opens in Preview.";
constexpr std::string_view kPdfOpenFailed =
    "Could not open this PDF. If it is stored in the cloud, download it to this Mac and try again. Check whether it "
    "opens in Preview.";
constexpr std::string_view kPdfLocked =
    "This PDF is password-protected. Unlock it in Preview and save an unlocked copy, then try again.";
constexpr std::string_view kPdfNoPages =
    "This PDF has no readable pages. Check whether it opens in Preview, then save a new copy and try again.";

// The same hints for a person at a terminal, in the order of the messages above.
constexpr std::string_view kTerminalImageOpenFailed =
    "Could not open this image. If it is stored in the cloud, download it to this computer and try again. Check "
    "whether it opens in an image viewer.";
constexpr std::string_view kTerminalPdfOpenFailed =
    "Could not open this PDF. If it is stored in the cloud, download it to this computer and try again. Check whether "
    "it opens in a PDF viewer.";
constexpr std::string_view kTerminalPdfLocked =
    "This PDF is password-protected. Open it in a PDF viewer and save an unlocked copy, then try again.";
constexpr std::string_view kTerminalPdfNoPages =
    "This PDF has no readable pages. Open it in a PDF viewer and save a new copy, then try again.";

// Null diagnostics means that no trace is wanted; the check sits here so the measuring steps can
// announce a phase unconditionally.
void enterPhase(MetadataFileDiagnostics* diagnostics, MetadataPhase phase) {
  if (diagnostics != nullptr) diagnostics->enterPhase(phase);
}

DocumentMetadataPayload payload(const std::filesystem::path& path, std::string kind, std::int64_t pageCount,
                                base::Size size) {
  // The identifier is drawn anew on each call, so measuring the same file twice gives two records
  // that differ in it.
  return DocumentMetadataPayload{base::uuid::randomUUIDString(), path.string(),
                                 base::fs::lastPathComponent(path.string()), std::move(kind), pageCount,
                                 size.width, size.height};
}

DocumentMetadataPayload imageMetadata(const std::filesystem::path& path,
                                      const std::optional<platform::imageio::ImageSource>& source,
                                      MetadataFileDiagnostics* diagnostics) {
  // The kind is set before the phase is entered, because entering logs a line at once and that
  // line should already carry the kind.
  if (diagnostics != nullptr) diagnostics->setKind("image");
  enterPhase(diagnostics, MetadataPhase::imageOpen);
  // An empty source also stands for a file that is neither image nor PDF, so unrecognised content
  // is reported as an image that could not be opened.
  if (!source) throw MetadataFailure(MetadataOutcome::imageOpenFailed, std::string(kImageOpenFailed));
  // A file whose name matches its content would be loaded as an image object, whose size here is
  // the same measure: the stored pixels at their stored resolution, orientation applied.
  const auto sizes = imageSourceSizes(*source);
  // A source that opened but has no usable pixel size, such as a width of 0, gets the same outcome
  // as one that did not open.
  if (!sizes) throw MetadataFailure(MetadataOutcome::imageOpenFailed, std::string(kImageOpenFailed));
  enterPhase(diagnostics, MetadataPhase::imageDetails);
  // An image counts as one page. Its size is in points: 2480 x 3508 pixels at 300 dpi give 595.2 x
  // 841.92.
  return payload(path, "image", 1, sizes->points);
}

DocumentMetadataPayload pdfMetadata(const std::filesystem::path& path, MetadataFileDiagnostics* diagnostics) {
  using platform::pdfkit::OpenError;
  if (diagnostics != nullptr) diagnostics->setKind("pdf");
  enterPhase(diagnostics, MetadataPhase::pdfOpen);
  // Declared outside the try block because the document must outlive it; the handlers below then
  // cover the opening alone, not the page reads.
  std::optional<platform::pdfkit::Document> document;
  try {
    document = platform::pdfkit::Document::open(path);
  } catch (const OpenError& error) {
    // No password is tried: a document that needs one counts as locked.
    if (error.kind() == OpenError::Kind::passwordRequired) {
      throw MetadataFailure(MetadataOutcome::pdfLocked, std::string(kPdfLocked));
    }
    // Rethrown as the OpenError it is, so a caller that handles only MetadataFailure and file
    // errors does not catch this case.
    if (error.kind() == OpenError::Kind::engineUnavailable) throw;
    throw MetadataFailure(MetadataOutcome::pdfOpenFailed, std::string(kPdfOpenFailed));
  }
  enterPhase(diagnostics, MetadataPhase::pdfFirstPage);
  const auto firstPage = document->page(1);
  if (!firstPage) {
    // A first page the engine refuses for passing one of its limits is named with the limit: a new
    // copy would not read better.
    if (const auto limit = document->pageLoadLimit(1)) {
      // The outcome is the same as for a PDF without pages; only the sentence differs. It is built
      // at run time and has no row in terminalMetadataMessage, which therefore returns it
      // unchanged.
      throw MetadataFailure(MetadataOutcome::pdfNoPages, quorrel::pdfium::page_limit_message(*limit, 0, path.string()));
    }
    throw MetadataFailure(MetadataOutcome::pdfNoPages, std::string(kPdfNoPages));
  }
  enterPhase(diagnostics, MetadataPhase::pdfDetails);
  // The page's own rotation is not applied: a sideways page reports its unrotated size.
  return payload(path, "pdf", document->numberOfPages(), firstPage->mediaBox().size());
}

}  // namespace

// "cloudState" is there from the start, so lines logged before readResourceFacts has run carry it
// too.
MetadataFileDiagnostics::MetadataFileDiagnostics(std::int64_t fileIndex, double startedAt)
    : fileIndex_(fileIndex), startedAt_(startedAt), facts_{{"cloudState", "unknown"}} {}

// The phase is stored first because log reads it from the member; the other way round, the line
// would name the previous phase.
void MetadataFileDiagnostics::enterPhase(MetadataPhase phase) {
  phase_ = phase;
  log("phase-started");
}

// Replaces the value in place when the key exists, so each key occurs once and keeps its position
// even if the facts are read again.
void MetadataFileDiagnostics::setFact(const std::string& key, LogValue value) {
  const auto it = std::find_if(facts_.begin(), facts_.end(), [&](const auto& entry) { return entry.first == key; });
  if (it != facts_.end()) {
    it->second = std::move(value);
  } else {
    facts_.emplace_back(key, std::move(value));
  }
}

// Builds the line in layers, where a later layer overwrites an earlier one of the same key:
// gathered facts, then index, kind, phase and duration, then the caller's details. A detail named
// "phase" thus wins over the current phase.
void MetadataFileDiagnostics::log(const std::string& suffix, const LogDetails& details) const {
  if (!helperLogEnabled()) return;
  LogDetails entries;
  const auto set = [&](const std::string& key, LogValue value) {
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == key; });
    if (it != entries.end()) {
      it->second = std::move(value);
    } else {
      entries.emplace_back(key, std::move(value));
    }
  };
  for (const auto& [key, value] : facts_) {
    // The kind comes from kind_ alone; a fact of that name is skipped so it cannot appear while
    // kind_ is still unset.
    if (key != "kind") set(key, value);
  }
  set("fileIndex", fileIndex_);
  // Lines logged before setKind, such as the start of type detection, have no "kind" entry at all.
  if (kind_) set("kind", *kind_);
  set("phase", metadataPhaseText(phase_));
  set("durationMs", helperElapsedMilliseconds(startedAt_));
  for (const auto& [key, value] : details) set(key, value);
  helperLog("metadata-file-" + suffix, entries);
}

void MetadataFileDiagnostics::readResourceFacts(const std::filesystem::path& path) {
  if (!helperLogEnabled()) return;
  struct stat info {};
  if (base::fs::statPath(path, info, false) != 0) {
    // errno is read directly after the failing call, since a later library call could overwrite
    // it. The failure becomes facts rather than an exception, so diagnostics do not decide whether
    // the file gets measured.
    const auto error = base::fs::FileError::fromErrno(errno, path, base::fs::FileAccess::read);
    setFact("fileInfoAvailable", false);
    setFact("fileInfoErrorDomain", error.domain());
    setFact("fileInfoErrorCode", error.code());
    return;
  }
  setFact("fileInfoAvailable", true);
  setFact("fileBytes", static_cast<std::int64_t>(info.st_size));
  setFact("isRegularFile", S_ISREG(info.st_mode));
  setFact("isSymbolicLink", S_ISLNK(info.st_mode));
  // access() follows a symbolic link and checks with the real user id, so for a link this fact
  // describes the target.
  setFact("reportedReadable", ::access(path.c_str(), R_OK) == 0);
  // There is no cloud storage state to read here: "cloudState" stays "unknown".
}

DocumentMetadataPayload documentMetadata(const std::filesystem::path& path, MetadataFileDiagnostics* diagnostics) {
  enterPhase(diagnostics, MetadataPhase::typeDetection);
  // Only a regular file is read, so a FIFO put in a file's place cannot stall the command.
  const std::string head = base::fs::readFileHead(path, kTypeDetectionBytes).bytes;

  // Only content that is one of our image types is opened as an image source, so a large PDF is
  // never read whole to be told it is no image.
  std::optional<platform::imageio::ImageSource> source;
  if (platform::imageio::sniffImageType(head)) {
    source = platform::imageio::ImageSource::open(path);
    // A matching signature is not enough: the source must also name an image type and yield
    // properties. Otherwise it is dropped, and the file still gets its chance as a PDF below.
    if (source && (!source->typeIdentifier() ||
                   !platform::imageio::conformsTo(*source->typeIdentifier(), "public.image") ||
                   !source->properties())) {
      source.reset();
    }
  }
  if (source) return imageMetadata(path, source, diagnostics);
  // The marker may stand anywhere in the head, so a PDF with stray bytes in front of it is still
  // recognised. The extension catches a damaged PDF without a marker, which then fails with the
  // PDF sentence instead of the image one.
  if (head.find("%PDF-") != std::string::npos || base::fs::pathExtensionLowercased(path.string()) == "pdf") {
    return pdfMetadata(path, diagnostics);
  }
  // Neither test matched: passing no source makes imageMetadata throw imageOpenFailed after it has
  // recorded kind and phase.
  return imageMetadata(path, std::nullopt, diagnostics);
}

std::string terminalMetadataMessage(const std::string& message) {
  const std::pair<std::string_view, std::string_view> wordings[] = {{kImageOpenFailed, kTerminalImageOpenFailed},
                                                                    {kPdfOpenFailed, kTerminalPdfOpenFailed},
                                                                    {kPdfLocked, kTerminalPdfLocked},
                                                                    {kPdfNoPages, kTerminalPdfNoPages}};
  for (const auto& [desktop, terminal] : wordings) {
    // The whole text must match; a desktop sentence with anything added before or after it is
    // returned as it came.
    if (message == desktop) return std::string(terminal);
  }
  return message;
}

}  // namespace zyvocr
