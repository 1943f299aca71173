#include "quorrel/ocr/tesseract/traineddata.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "platform/vision/languages.h"
#include "quorrel/ocr/ocr_failure.h"
#include "quorrel/ocr/http_status.h"
#include "quorrel/ocr/tesseract/tesseract_instance.h"

namespace quorrel::ocr::tesseract {

namespace {

namespace fs = std::filesystem;
using zyvocr::base::fs::UniqueFd;
using zyvocr::base::fs::errnoText;

std::string fileName(const std::string& code) { return code + ".traineddata"; }

// Something usable at `file`. An empty file is what an interrupted write leaves behind, so it
// counts as missing and is fetched again.
bool isPresent(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) return false;
  if (fs::is_regular_file(status)) {
    const auto size = fs::file_size(file, ec);
    return ec || size > 0;
  }
  return true;
}

// One lock per language file of the process, so concurrent pages that miss the same file fetch
// it once. The table only grows, by one entry per file ever fetched.
std::mutex& lockFor(const fs::path& file) {
  static std::mutex tableLock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::error_code ec;
  fs::path key = fs::absolute(file, ec);
  if (ec) key = file;
  const std::lock_guard guard(tableLock);
  auto& lock = locks[key.lexically_normal().string()];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

[[noreturn]] void failInstall(const std::string& code, const fs::path& directory, const std::string& what) {
  throw ocr_failure("failed to install tessdata for language \"" + code + "\" in " +
                                     directory.string() + ": " + what);
}

// A private folder beside the final file, removed with everything in it when the call ends. Files
// are prepared there, then moved into place by one rename on the same file system.
class StagingFolder {
 public:
  StagingFolder(const fs::path& directory, const std::string& code) {
    std::string name = code;
    std::replace(name.begin(), name.end(), '/', '-');
    std::string pattern = (directory / ("." + fileName(name) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      failInstall(code, directory, "creating a temporary folder failed: " + errnoText(errno));
    }
    path_ = pattern;
  }
  ~StagingFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Moves the staged file to `file`. When the rename fails but the file has appeared meanwhile
// (another process finished first), that file is used.
void install(const fs::path& staged, const fs::path& file, const std::string& code, const fs::path& directory) {
  if (std::rename(staged.c_str(), file.c_str()) != 0) {
    const int error = errno;
    if (isPresent(file)) return;
    failInstall(code, directory, "moving the file into place failed: " + errnoText(error));
  }
  zyvocr::base::fs::syncDirectory(file.parent_path());
}

fs::path prepareStagedPath(const StagingFolder& staging, const std::string& code, const fs::path& directory) {
  const fs::path staged = staging.path() / fileName(code);
  std::error_code ec;
  fs::create_directories(staged.parent_path(), ec);
  if (ec) failInstall(code, directory, "creating a temporary folder failed: " + ec.message());
  return staged;
}

void linkSystemFile(const fs::path& systemFile, const fs::path& file, const std::string& code,
                    const fs::path& directory) {
  const StagingFolder staging(directory, code);
  const fs::path staged = prepareStagedPath(staging, code, directory);
  std::error_code ec;
  fs::create_symlink(fs::absolute(systemFile, ec), staged, ec);
  if (ec) failInstall(code, directory, "linking " + systemFile.string() + " failed: " + ec.message());
  install(staged, file, code, directory);
}

void download(const fs::path& file, const std::string& code, const fs::path& directory,
              const TraineddataSource& source) {
  const std::string address = source.base_address + "/" + fileName(code);
  const auto fail = [&](const std::string& why) {
    throw ocr_failure("failed to download tessdata for language \"" + code + "\" from " + address +
                                       ": " + why);
  };
  const StagingFolder staging(directory, code);
  const fs::path staged = prepareStagedPath(staging, code, directory);
  {
    UniqueFd fd(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) failInstall(code, directory, "creating a temporary file failed: " + errnoText(errno));
    const DownloadResult result = download_to_file(address, fd.get(), source.limits);
    if (!result.failure.empty()) fail(result.failure);
    if (result.status < 200 || result.status > 299) fail("HTTP " + http_status_text(result.status));
    // On disk before the rename makes it visible, so a crash cannot leave a partial file in place.
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
      failInstall(code, directory, "writing the temporary file failed: " + errnoText(errno));
    }
  }
  TesseractInstance probe;
  if (!probe.init(staging.path(), code)) fail("the file received is not Tesseract language data");
  install(staged, file, code, directory);
}

}  // namespace

fs::path TraineddataSource::default_system_directory() { return zyvocr::platform::vision::systemTessdataDirectory(); }

void ensure_traineddata(const fs::path& directory, const std::string& code, const TraineddataSource& source) {
  const fs::path file = directory / fileName(code);
  if (isPresent(file)) return;
  const std::lock_guard guard(lockFor(file));
  if (isPresent(file)) return;  // fetched by another page meanwhile

  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) failInstall(code, directory, "creating the folder failed: " + ec.message());

  if (source.system_directory) {
    const fs::path systemFile = *source.system_directory / fileName(code);
    if (fs::is_regular_file(systemFile, ec) && isPresent(systemFile)) {
      linkSystemFile(systemFile, file, code, directory);
      return;
    }
  }
  download(file, code, directory, source);
}

}  // namespace quorrel::ocr::tesseract
