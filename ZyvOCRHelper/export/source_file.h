// The source file of a single-source export, opened once: every stage of the export (the page
// count, the page decisions, the generation child, the writers and the byte copy) reads this very
// file through its descriptor, whatever its path names later, and refuses it once it changed in
// place (its size or modification time). Messages name the path it was opened as (path()).
#pragma once

#include <filesystem>
#include <memory>

#include "base/fs/fd.h"
#include "base/fs/file_state.h"

namespace zyvocr {

class SourceFile {
 public:
  // Opens a regular file for reading and records its state. Throws platform::pdfkit::OpenError
  // (fileNotFound for a missing path, invalidFormat for anything not a regular file, unknown when
  // its state cannot be read).
  static SourceFile open(const std::filesystem::path& path);
  // Opens `file` (a name another process gave for its open source) and names it `path`.
  static SourceFile open(const std::filesystem::path& file, const std::filesystem::path& path);

  // The path as the user gave it, for messages.
  const std::filesystem::path& path() const { return path_; }
  int descriptor() const { return file_->get(); }
  // A name that opens the very file opened (base::fs::descriptorPath), valid while this or a copy
  // of it lives.
  std::filesystem::path openedFile() const { return base::fs::descriptorPath(file_->get()); }
  // The same name as another process (a child of this one, with the same user) opens it.
  std::filesystem::path openedFileForOtherProcesses() const;

  // Throws HelperError "PDF file invalid: <path>." when the file's state is no longer the one it
  // had when opened: what is read from then on is not the document that was counted.
  void requireUnchanged() const;

 private:
  SourceFile(std::filesystem::path path, std::shared_ptr<const base::fs::UniqueFd> file, base::fs::FileState state)
      : path_(std::move(path)), file_(std::move(file)), state_(state) {}

  std::filesystem::path path_;
  // Shared by the copies, so that every reader holding one keeps the file open.
  std::shared_ptr<const base::fs::UniqueFd> file_;
  base::fs::FileState state_;
};

}  // namespace zyvocr
