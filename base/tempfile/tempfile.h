// Private temporary files and folders: "zyvocr-<UUID>[-role][.ext]" (folders also "<prefix>XXXXXX")
// in $TMPDIR (or /tmp), created exclusively (files O_CREAT|O_EXCL mode 0600, folders mode 0700),
// and removed by their owner unless kept. Removal touches only the entry we created. A file is
// pending while owned: a termination signal removes it (pending_files.h). Working folders that a
// killed process leaves are told apart from live ones by a lock (claimed_folders.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/fs/fd.h"

namespace zyvocr::base::tempfile {

// $TMPDIR when it names an existing folder, otherwise /tmp.
std::filesystem::path temporaryDirectory();

// "zyvocr-<UUID>", then "-<role>" when role is not empty, then ".<extension>" when extension is not
// empty.
std::string temporaryName(std::string_view role = {}, std::string_view extension = {});

// A temporary file, open for reading and writing. Removed on destruction unless keep() was called.
class TempFile {
 public:
  // Throws fs::FileError (write) when the file cannot be created.
  static TempFile create(std::string_view role = {}, std::string_view extension = {},
                         const std::optional<std::filesystem::path>& folder = std::nullopt);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_.get(); }
  // Closes the descriptor (the file stays until the owner dies).
  void closeFd() { fd_.reset(); }
  // Gives up ownership: the file stays. Returns its path.
  std::filesystem::path keep();
  // Gives up ownership of a file made for the command's answer: it stays, but a termination signal
  // still removes it until handOverPendingFiles() says the answer has been written.
  std::filesystem::path keepUntilHandedOver();
  // Removes it now (idempotent).
  void remove();

 private:
  TempFile(std::filesystem::path path, fs::UniqueFd fd, int pendingSlot);
  std::filesystem::path path_;
  fs::UniqueFd fd_;
  bool owned_ = true;
  int pendingSlot_ = -1;
};

// A temporary folder with mode 0700. Removed with its contents on destruction unless kept; the
// removal does not follow symbolic links out of the folder.
class TempDir {
 public:
  static TempDir create(std::string_view role = {},
                        const std::optional<std::filesystem::path>& folder = std::nullopt);
  // A folder named `prefix` followed by six random letters and digits ("quorrel-staging-a8Zq0x").
  // Throws fs::FileError (write) when it cannot be created.
  static TempDir createWithPrefix(std::string_view prefix,
                                  const std::optional<std::filesystem::path>& folder = std::nullopt);
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  std::filesystem::path keep();
  void remove();

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  bool owned_ = true;
};

}  // namespace zyvocr::base::tempfile
