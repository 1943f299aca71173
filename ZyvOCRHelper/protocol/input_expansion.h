// Dropped or chosen paths turned into the ordered, duplicate-free list of candidate files of the
// "metadata" command: paths normalised, folders walked deeply, file types filtered by extension,
// every problem kept as a failure with its user-facing message, the result in file-browser order.
// Also the phase and outcome vocabulary of the metadata diagnostics events.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/protocol/import_failures.h"
#include "ZyvOCRHelper/protocol/metadata_records.h"
#include "base/fs/file_error.h"

namespace zyvocr {

// Where the processing of one input or one file stands; the events carry its text.
enum class MetadataPhase {
  pathAccess,
  symlinkResolution,
  directoryEnumeration,
  entryAccess,
  fileInfo,
  typeDetection,
  pdfOpen,
  pdfFirstPage,
  pdfDetails,
  imageOpen,
  imageDetails,
};
std::string_view metadataPhaseText(MetadataPhase phase);
std::optional<MetadataPhase> metadataPhaseFromText(std::string_view text);

// How the processing of one input or one file ended.
enum class MetadataOutcome {
  opened,
  partial,
  unsupported,
  accessFailed,
  notFound,
  emptyDirectory,
  pdfOpenFailed,
  pdfLocked,
  pdfNoPages,
  imageOpenFailed,
};
std::string_view metadataOutcomeText(MetadataOutcome outcome);
std::optional<MetadataOutcome> metadataOutcomeFromText(std::string_view text);

// A file that is not a usable document: the outcome goes to the diagnostics, what() to the user.
class MetadataFailure : public std::runtime_error {
 public:
  MetadataFailure(MetadataOutcome outcome, const std::string& message)
      : std::runtime_error(message), outcome_(outcome) {}
  MetadataOutcome outcome() const { return outcome_; }
  std::string message() const { return what(); }

 private:
  MetadataOutcome outcome_;
};

// The domain and code an error reports in the diagnostics: a file error's own, the POSIX domain
// for a system error, and the helper's error types otherwise.
struct PlatformErrorForm {
  std::string domain;
  std::int64_t code = 0;
};
PlatformErrorForm platformErrorForm(const std::exception& error);

// "errorDomain" and "errorCode" of the error; nothing without an error.
LogDetails metadataErrorFacts(const std::exception* error);

// The file-system questions the expansion asks. The system answers them by default; tests
// replace single answers to reach failures that a privileged run cannot produce.
class ExpansionFileSystem {
 public:
  struct ResourceFlags {
    bool isRegularFile = false;
    bool isSymbolicLink = false;
  };

  virtual ~ExpansionFileSystem() = default;
  // Whether the item itself (a link is not followed) can be reached. Throws base::fs::FileError
  // when the query fails, a missing item included.
  virtual bool checkResourceIsReachable(const std::string& path) const;
  // Nothing when no item exists at the path, links followed; otherwise whether it is a folder.
  virtual std::optional<bool> existingItemIsDirectory(const std::string& path) const;
  // The item's own flags; a link is not followed. Throws base::fs::FileError.
  virtual ResourceFlags resourceFlags(const std::string& path) const;
  // Every symbolic link in the path resolved; the standardised path unchanged when that fails
  // (a dangling link stays the link).
  virtual std::string resolvingSymlinksInPath(const std::string& path) const;
  // Calls onItem for every item below `folder`, sub-folders and hidden items included, to any
  // depth, never through a link to a folder; onError for an item (or the folder itself) that
  // cannot be read, after which the walk goes on. False when the walk cannot start.
  virtual bool enumerateDeep(const std::string& folder, const std::function<void(const std::string&)>& onItem,
                             const std::function<void(const std::string&, const base::fs::FileError&)>& onError) const;
};
const ExpansionFileSystem& systemExpansionFileSystem();

struct InputExpansion {
  std::vector<std::string> paths;  // accepted files, standardised, in file-browser order
  ImportFailureList failures;  // in the order they arose
};

// Never fails: each problem is a failure record and the other inputs are still processed. Each
// input's text is released once it is processed, so a long list is not held beside its failures.
InputExpansion expandInputPaths(std::vector<std::string> inputPaths, bool tryAllFileTypes,
                                const ExpansionFileSystem& fileSystem = systemExpansionFileSystem());

// The order of the result: folder, then name stem, then extension, each in the localized
// standard order, then the literal path.
bool naturalFileOrderLess(const std::string& a, const std::string& b);

}  // namespace zyvocr
