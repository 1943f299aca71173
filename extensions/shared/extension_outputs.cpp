#include "extensions/shared/extension_outputs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/tempfile/claimed_folders.h"
#include "base/tempfile/tempfile.h"
#include "extensions/shared/extension_error.h"
#include "extensions/shared/uniform_type.h"
#include "platform/appkit/pasteboard.h"

namespace zyvocr {

namespace {

namespace fs = std::filesystem;

// Staging folders are hidden and carry the id of the process that made them:
// ".zyvocr-action-<pid>-XXXXXX". The id only tells a reader whose folder it is; a run holds its
// folder's lock (base/tempfile/claimed_folders.h) while it uses it.
constexpr std::string_view kStagingPrefix = ".zyvocr-action-";

// When this run started: a staging folder changed since may belong to a run that is not over.
const std::chrono::system_clock::time_point kRunStart = std::chrono::system_clock::now();

// Whether a name is one a staging folder of ours is given.
bool isStagingFolderName(std::string_view name) {
  if (!name.starts_with(kStagingPrefix)) return false;
  name.remove_prefix(kStagingPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != 6) return false;
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dash),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::filesystem::path makeStagingFolder(const fs::path& folder) {
  std::string pattern = (folder / (std::string(kStagingPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw base::fs::FileError::fromErrno(errno, pattern, base::fs::FileAccess::write);
  base::tempfile::claimFolder(pattern);
  return pattern;
}

// The folder of one output: beside the source, so that the host moves the finished file within
// one file system, else in the temporary folder. Stale staging folders of ours go first.
std::filesystem::path outputFolder(const std::string& sourceURL) {
  const fs::path beside = base::fs::deletingLastPathComponent(base::fs::absolutePath(sourceURL));
  removeStaleStagingFolders(beside);
  try {
    return makeStagingFolder(beside);
  } catch (const base::fs::FileError&) {
    const fs::path temporary = base::tempfile::temporaryDirectory();
    removeStaleStagingFolders(temporary);
    return makeStagingFolder(temporary);
  }
}

}  // namespace

void removeStaleStagingFolders(const std::filesystem::path& folder) {
  base::tempfile::removeLeftoverFolders(folder, isStagingFolderName, kRunStart);
}

void copyTextToClipboard(const std::string& text) { platform::appkit::Pasteboard::general().setString(text); }

std::string temporaryOutputURL(const std::string& sourceURL, std::string_view fileExtension) {
  const std::string name = base::fs::stemOfLastComponent(sourceURL) + "." + std::string(fileExtension);
  return (outputFolder(sourceURL) / name).string();
}

void removeTemporaryOutput(const std::string& url) {
  std::error_code ignored;
  const fs::path folder = fs::path(url).parent_path();
  fs::remove(url, ignored);
  fs::remove(folder, ignored);
  base::tempfile::releaseFolder(folder);
}

ItemProvider textFileItemProvider(const std::string& output, const std::string& sourceURL) {
  ItemProvider provider;
  provider.setSourceURL(sourceURL);
  provider.registerFileRepresentation(
      std::string(kPlainTextType), [output, sourceURL](const ItemProvider::FileCompletion& completion) {
        std::string url;
        try {
          url = temporaryOutputURL(sourceURL, "txt");
          base::fs::writeFileAtomically(url, output);
        } catch (const std::exception&) {
          if (!url.empty()) removeTemporaryOutput(url);
          completion(std::nullopt, false, std::current_exception());
          return std::shared_ptr<Progress>();
        }
        completion(url, false, nullptr);
        return std::shared_ptr<Progress>();
      });
  return provider;
}

ItemProvider searchablePDFItemProvider(const std::string& sourceURL, const ZyvOCRDocument& document,
                                       std::vector<std::vector<OcrObservation>> observations,
                                       const ZyvOCRActionExtensionSettings& settings) {
  const std::int64_t pageCount = document.pageCount();
  auto pages = std::make_shared<const std::vector<std::vector<OcrObservation>>>(std::move(observations));
  // The file that was recognised, kept open: a file renamed over its path since would be written
  // with the other file's pages under this one's text.
  auto recognised = std::make_shared<const ZyvOCRDocument>(document);
  ItemProvider provider;
  provider.setSourceURL(sourceURL);
  provider.registerFileRepresentation(
      std::string(kPdfType), [sourceURL, recognised, pages, settings, pageCount](ItemProvider::FileCompletion completion) {
        auto progress = std::make_shared<Progress>(pageCount);
        std::thread([sourceURL, recognised, pages, settings, progress, completion = std::move(completion)] {
          if (progress->isCancelled()) {
            completion(std::nullopt, false, std::make_exception_ptr(CancellationError()));
            return;
          }
          std::string url;
          try {
            url = temporaryOutputURL(sourceURL, "pdf");
            const ZyvOCRDocument source = recognised->sameFile();
            source.exportSearchablePDF(url, *pages, settings, progress.get());
            if (progress->isCancelled()) throw CancellationError();
          } catch (const std::exception&) {
            if (!url.empty()) removeTemporaryOutput(url);
            completion(std::nullopt, false, std::current_exception());
            return;
          }
          completion(url, false, nullptr);
        }).detach();
        return progress;
      });
  return provider;
}

}  // namespace zyvocr
