#include "extensions/shared/extension_outputs.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <memory>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/fs/system_path.h"
#include "base/tempfile/tempfile.h"
#include "extensions/shared/extension_error.h"
#include "extensions/shared/uniform_type.h"
#include "platform/appkit/pasteboard.h"

namespace zyvocr {

namespace {

namespace fs = std::filesystem;

// Staging folders are hidden and carry the id of the process that made them:
// ".zyvocr-action-<pid>-XXXXXX".
constexpr std::string_view kStagingPrefix = ".zyvocr-action-";

// When this run started: a staging folder changed since may belong to a run that is not over.
const fs::file_time_type kRunStart = fs::file_time_type::clock::now();

// The process id a staging folder's name carries; nothing for a name that is not one of ours.
std::optional<pid_t> stagingFolderProcess(std::string_view name) {
  if (!name.starts_with(kStagingPrefix)) return std::nullopt;
  name.remove_prefix(kStagingPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != 6) return std::nullopt;
  pid_t pid = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

std::filesystem::path makeStagingFolder(const fs::path& folder) {
  std::string pattern = (folder / (std::string(kStagingPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw base::fs::FileError::fromErrno(errno, pattern, base::fs::FileAccess::write);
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
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const auto pid = stagingFolderProcess(name);
    if (!pid) continue;
    struct stat info {};
    if (base::fs::statPath(it->path(), info, false) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
    std::error_code timeError;
    const auto changed = fs::last_write_time(it->path(), timeError);
    if (timeError || changed >= kRunStart) continue;
    // A live process (ours or another run's) may still be writing there.
    if (::kill(*pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);  // does not follow links out of the folder
  }
}

void copyTextToClipboard(const std::string& text) { platform::appkit::Pasteboard::general().setString(text); }

std::string temporaryOutputURL(const std::string& sourceURL, std::string_view fileExtension) {
  const std::string name = base::fs::stemOfLastComponent(sourceURL) + "." + std::string(fileExtension);
  return (outputFolder(sourceURL) / name).string();
}

void removeTemporaryOutput(const std::string& url) {
  std::error_code ignored;
  std::filesystem::remove(url, ignored);
  std::filesystem::remove(std::filesystem::path(url).parent_path(), ignored);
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
  ItemProvider provider;
  provider.setSourceURL(sourceURL);
  provider.registerFileRepresentation(
      std::string(kPdfType), [sourceURL, pages, settings, pageCount](ItemProvider::FileCompletion completion) {
        auto progress = std::make_shared<Progress>(pageCount);
        std::thread([sourceURL, pages, settings, progress, completion = std::move(completion)] {
          if (progress->isCancelled()) {
            completion(std::nullopt, false, std::make_exception_ptr(CancellationError()));
            return;
          }
          std::string url;
          try {
            url = temporaryOutputURL(sourceURL, "pdf");
            const ZyvOCRDocument source(sourceURL);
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
