#include "ZyvOCRHelper/protocol/input_expansion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include <fts.h>
#include <sys/stat.h>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/languages.h"
#include "base/fs/path.h"
#include "base/fs/system_path.h"
#include "base/unicode/collation.h"
#include "base/unicode/convert.h"

namespace zyvocr {

namespace {

constexpr std::array<std::string_view, 11> kPhaseTexts{
    "path-access", "symlink-resolution", "directory-enumeration", "entry-access", "file-info", "type-detection",
    "pdf-open",    "pdf-first-page",     "pdf-details",           "image-open",   "image-details"};

constexpr std::array<std::string_view, 10> kOutcomeTexts{
    "opened",          "partial",     "unsupported", "access-failed", "not-found", "empty-directory",
    "pdf-open-failed", "pdf-locked",  "pdf-no-pages", "image-open-failed"};

constexpr std::string_view kAccessMessage =
    "Could not access this file or folder. Make sure it is available on this Mac, then select it again using Open "
    "Files.";

// The text with each byte of an ill-formed UTF-8 sequence written as \xHH.
std::string escapedIllFormedBytes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (base::unicode::decodeUTF8(text, i)) {
      out.append(text, start, i - start);
      continue;
    }
    for (std::size_t k = start; k < i; ++k) {
      constexpr char kHex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(text[k]);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

base::fs::FileError fileErrorFromErrno(int error, const std::string& path) {
  return base::fs::FileError::fromErrno(error, path, base::fs::FileAccess::read);
}

// The state of one call, shared by all its inputs.
class Expansion {
 public:
  Expansion(bool tryAllFileTypes, const ExpansionFileSystem& fileSystem)
      : tryAllFileTypes_(tryAllFileTypes), fs_(fileSystem) {}

  void appendSupportedFiles(const std::string& path, std::int64_t inputIndex);

  InputExpansion finish() && {
    std::stable_sort(paths_.begin(), paths_.end(), naturalFileOrderLess);
    return InputExpansion{std::move(paths_), std::move(failures_)};
  }

 private:
  // The phase and outcome of the input being processed; the enumeration's error handler reads
  // and sets them while the walk runs.
  struct InputState {
    std::int64_t index = 0;
    MetadataPhase phase = MetadataPhase::pathAccess;
    MetadataOutcome outcome = MetadataOutcome::opened;
  };

  void fileSteps(const std::string& path, InputState& input);
  void folderSteps(const std::string& path, InputState& input);
  void accessFailure(const base::fs::FileError* error, const std::string& path, InputState& input,
                     std::string_view phaseText);
  void accessFailure(const base::fs::FileError* error, const std::string& path, InputState& input) {
    accessFailure(error, path, input, metadataPhaseText(input.phase));
  }
  void fail(std::string_view path, std::string_view message) { failures_.push_back(path, message); }
  bool isRegularFile(const std::string& path) const;
  bool extensionIsSupported(const std::string& path) const;
  // Accepts the standardised path once; true when it was new.
  bool appendPath(const std::string& path);

  bool tryAllFileTypes_;
  const ExpansionFileSystem& fs_;
  std::vector<std::string> paths_;
  std::set<std::string> seen_;
  ImportFailureList failures_;
};

bool Expansion::isRegularFile(const std::string& path) const {
  const auto flags = fs_.resourceFlags(path);
  if (flags.isRegularFile) return true;
  if (!flags.isSymbolicLink) return false;
  // A link to a regular file counts; the link's own path is what gets accepted.
  return fs_.resourceFlags(fs_.resolvingSymlinksInPath(path)).isRegularFile;
}

bool Expansion::extensionIsSupported(const std::string& path) const {
  const std::string extension = base::fs::pathExtensionLowercased(path);
  return extension == "pdf" || imageExtensions().contains(extension);
}

bool Expansion::appendPath(const std::string& path) {
  std::string standardized = base::fs::standardizePath(path);
  if (!seen_.insert(standardized).second) return false;
  paths_.push_back(std::move(standardized));
  return true;
}

void Expansion::accessFailure(const base::fs::FileError* error, const std::string& path, InputState& input,
                              std::string_view phaseText) {
  input.outcome = error != nullptr && error->domain() == base::fs::kCocoaErrorDomain &&
                          error->code() == base::fs::cocoa::kFileReadNoSuchFile
                      ? MetadataOutcome::notFound
                      : MetadataOutcome::accessFailed;
  if (helperLogEnabled()) {
    LogDetails details = metadataErrorFacts(error);
    details.emplace_back("inputIndex", input.index);
    details.emplace_back("phase", phaseText);
    details.emplace_back("outcome", metadataOutcomeText(input.outcome));
    helperLog("metadata-access-failed", details);
  }
  std::string message(kAccessMessage);
  if (error != nullptr) {
    message += ' ';
    message += error->what();
  }
  fail(path, std::move(message));
}

void Expansion::appendSupportedFiles(const std::string& path, std::int64_t inputIndex) {
  const double startedAt = helperUptimeSeconds();
  const std::size_t urlsAtStart = paths_.size();
  const std::size_t failuresAtStart = failures_.size();
  InputState input{inputIndex, MetadataPhase::pathAccess, MetadataOutcome::opened};
  helperLog("metadata-expansion-started", {{"inputIndex", inputIndex}, {"phase", metadataPhaseText(input.phase)}});

  [&] {
    try {
      if (!fs_.checkResourceIsReachable(path)) return accessFailure(nullptr, path, input);
    } catch (const base::fs::FileError& error) {
      return accessFailure(&error, path, input);
    }
    const auto isDirectory = fs_.existingItemIsDirectory(path);
    if (!isDirectory) return accessFailure(nullptr, path, input);
    if (*isDirectory) return folderSteps(path, input);
    fileSteps(path, input);
  }();

  const std::size_t newFailures = failures_.size() - failuresAtStart;
  const std::size_t newFiles = paths_.size() - urlsAtStart;
  if (helperLogEnabled()) {
    const MetadataOutcome outcome = newFailures > 0 && newFiles > 0 ? MetadataOutcome::partial : input.outcome;
    helperLog(newFailures == 0 ? "metadata-expansion-completed" : "metadata-expansion-failed",
              {{"inputIndex", inputIndex},
               {"phase", metadataPhaseText(input.phase)},
               {"outcome", metadataOutcomeText(outcome)},
               {"discoveredFileCount", newFiles},
               {"failureCount", newFailures},
               {"durationMs", helperElapsedMilliseconds(startedAt)}});
  }
}

void Expansion::fileSteps(const std::string& path, InputState& input) {
  bool regular = false;
  try {
    regular = isRegularFile(path);
  } catch (const base::fs::FileError& error) {
    return accessFailure(&error, path, input);
  }
  if (!regular) {
    input.outcome = MetadataOutcome::unsupported;
    return fail(path, "Only regular files and folders can be imported.");
  }
  if (tryAllFileTypes_ || extensionIsSupported(path)) {
    appendPath(path);
    return;
  }
  input.outcome = MetadataOutcome::unsupported;
  fail(path, "This file type is not supported. Choose an image or PDF.");
}

void Expansion::folderSteps(const std::string& path, InputState& input) {
  input.phase = MetadataPhase::symlinkResolution;
  helperLog("metadata-expansion-phase-started",
            {{"inputIndex", input.index}, {"phase", metadataPhaseText(input.phase)}});
  bool isLink = false;
  try {
    isLink = fs_.resourceFlags(path).isSymbolicLink;
  } catch (const base::fs::FileError& error) {
    return accessFailure(&error, path, input);
  }
  const std::string folder = isLink ? fs_.resolvingSymlinksInPath(path) : path;

  const std::size_t failuresBefore = failures_.size();
  input.phase = MetadataPhase::directoryEnumeration;
  helperLog("metadata-expansion-phase-started",
            {{"inputIndex", input.index}, {"phase", metadataPhaseText(input.phase)}});

  bool foundRegularFile = false;
  const auto onItem = [&](const std::string& item) {
    if (!tryAllFileTypes_ && !extensionIsSupported(item)) return;
    bool regular = false;
    try {
      regular = isRegularFile(item);
    } catch (const base::fs::FileError& error) {
      return accessFailure(&error, item, input, metadataPhaseText(MetadataPhase::entryAccess));
    }
    // Sub-folders, packages themselves, links to folders and devices are skipped silently.
    if (!regular) return;
    // A name that is not UTF-8 cannot travel in a reply: its text would name another path.
    if (!base::unicode::isValidUTF8(item)) {
      const std::string shown = escapedIllFormedBytes(item);
      return fail(shown, "The file name \u201C" + escapedIllFormedBytes(base::fs::lastPathComponent(item)) +
                             "\u201D is not valid UTF-8 text. Rename the file, then select it again.");
    }
    appendPath(item);
    foundRegularFile = true;
  };
  const auto onError = [&](const std::string& item, const base::fs::FileError& error) {
    // An unreadable folder itself is reported under the path the user gave.
    accessFailure(&error, base::fs::standardizePath(item) == folder ? path : item, input);
  };
  if (!fs_.enumerateDeep(folder, onItem, onError)) return accessFailure(nullptr, path, input);

  if (!foundRegularFile && failures_.size() == failuresBefore) {
    input.outcome = MetadataOutcome::emptyDirectory;
    fail(path, tryAllFileTypes_ ? "No regular files were found in this folder."
                                : "No supported images or PDFs were found in this folder.");
  }
}

}  // namespace

std::string_view metadataPhaseText(MetadataPhase phase) { return kPhaseTexts.at(static_cast<std::size_t>(phase)); }

std::optional<MetadataPhase> metadataPhaseFromText(std::string_view text) {
  const auto it = std::find(kPhaseTexts.begin(), kPhaseTexts.end(), text);
  if (it == kPhaseTexts.end()) return std::nullopt;
  return static_cast<MetadataPhase>(it - kPhaseTexts.begin());
}

std::string_view metadataOutcomeText(MetadataOutcome outcome) {
  return kOutcomeTexts.at(static_cast<std::size_t>(outcome));
}

std::optional<MetadataOutcome> metadataOutcomeFromText(std::string_view text) {
  const auto it = std::find(kOutcomeTexts.begin(), kOutcomeTexts.end(), text);
  if (it == kOutcomeTexts.end()) return std::nullopt;
  return static_cast<MetadataOutcome>(it - kOutcomeTexts.begin());
}

PlatformErrorForm platformErrorForm(const std::exception& error) {
  if (const auto* file = dynamic_cast<const base::fs::FileError*>(&error)) return {file->domain(), file->code()};
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    return {std::string(base::fs::kPOSIXErrorDomain), system->code().value()};
  }
  // The helper's own error types have one code each, as Swift errors bridged to NSError do.
  if (dynamic_cast<const MetadataFailure*>(&error) != nullptr) return {"ZyvOCRHelper.MetadataFailure", 1};
  if (dynamic_cast<const HelperError*>(&error) != nullptr) return {"ZyvOCRHelper.HelperError", 1};
  return {"ZyvOCRHelper.Error", 1};
}

LogDetails metadataErrorFacts(const std::exception* error) {
  if (error == nullptr) return {};
  PlatformErrorForm form = platformErrorForm(*error);
  return {{"errorDomain", std::move(form.domain)}, {"errorCode", form.code}};
}

bool ExpansionFileSystem::checkResourceIsReachable(const std::string& path) const {
  // A path with a NUL byte would name a different, shorter path at the system calls.
  if (!base::fs::isSystemPath(path)) return false;
  struct stat info {};
  if (base::fs::statPath(path, info, false) != 0) throw fileErrorFromErrno(errno, path);
  return true;
}

std::optional<bool> ExpansionFileSystem::existingItemIsDirectory(const std::string& path) const {
  struct stat info {};
  if (base::fs::statPath(path, info) != 0) return std::nullopt;
  return S_ISDIR(info.st_mode);
}

ExpansionFileSystem::ResourceFlags ExpansionFileSystem::resourceFlags(const std::string& path) const {
  struct stat info {};
  if (base::fs::statPath(path, info, false) != 0) throw fileErrorFromErrno(errno, path);
  return ResourceFlags{S_ISREG(info.st_mode), S_ISLNK(info.st_mode)};
}

std::string ExpansionFileSystem::resolvingSymlinksInPath(const std::string& path) const {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return base::fs::standardizePath(path);
  return resolved.get();
}

bool ExpansionFileSystem::enumerateDeep(
    const std::string& folder, const std::function<void(const std::string&)>& onItem,
    const std::function<void(const std::string&, const base::fs::FileError&)>& onError) const {
  std::string root = folder;
  std::array<char*, 2> roots{root.data(), nullptr};
  // Physical walk: links are reported as links, never followed into folders.
  const std::unique_ptr<FTS, decltype(&::fts_close)> walk(::fts_open(roots.data(), FTS_PHYSICAL | FTS_NOCHDIR, nullptr),
                                                          &::fts_close);
  if (!walk) return false;
  for (;;) {
    errno = 0;
    FTSENT* entry = ::fts_read(walk.get());
    if (entry == nullptr) {
      // A walk that stops early is reported against the folder.
      if (errno != 0) onError(folder, fileErrorFromErrno(errno, folder));
      break;
    }
    const std::string path(entry->fts_path, entry->fts_pathlen);
    switch (entry->fts_info) {
      case FTS_DP:
        break;  // a folder seen again on the way out
      case FTS_DNR:
      case FTS_ERR:
      case FTS_NS:
        onError(path, fileErrorFromErrno(entry->fts_errno, path));
        break;
      default:
        if (entry->fts_level > 0) onItem(path);
        break;
    }
  }
  return true;
}

const ExpansionFileSystem& systemExpansionFileSystem() {
  static const ExpansionFileSystem system;
  return system;
}

InputExpansion expandInputPaths(std::vector<std::string> inputPaths, bool tryAllFileTypes,
                                const ExpansionFileSystem& fileSystem) {
  Expansion expansion(tryAllFileTypes, fileSystem);
  for (std::size_t i = 0; i < inputPaths.size(); ++i) {
    expansion.appendSupportedFiles(base::fs::normalizedFilePath(inputPaths[i]), static_cast<std::int64_t>(i));
    std::string().swap(inputPaths[i]);
  }
  return std::move(expansion).finish();
}

bool naturalFileOrderLess(const std::string& a, const std::string& b) {
  using base::unicode::localizedStandardCompare;
  if (const int c = localizedStandardCompare(base::fs::deletingLastPathComponent(a),
                                             base::fs::deletingLastPathComponent(b));
      c != 0) {
    return c < 0;
  }
  if (const int c = localizedStandardCompare(base::fs::stemOfLastComponent(a), base::fs::stemOfLastComponent(b));
      c != 0) {
    return c < 0;
  }
  if (const int c = localizedStandardCompare(base::fs::pathExtension(a), base::fs::pathExtension(b)); c != 0) {
    return c < 0;
  }
  return base::unicode::compareUTF16CodeUnits(a, b) < 0;
}

}  // namespace zyvocr
