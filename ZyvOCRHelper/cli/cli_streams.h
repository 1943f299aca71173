// The command line's own streams: image or PDF data piped on standard input staged in a private
// temporary file, a written file copied to standard output, printed text on standard output with
// every failed write noticed, and the one error line on standard error. Data passes in chunks of
// at most 1 MiB and is never held whole.
#pragma once

#include <array>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "base/fs/file_error.h"
#include "base/tempfile/tempfile.h"

namespace zyvocr {

// Stages standard input (descriptor `input`) as "zyvocr-<UUID>-stdin.pdf" when it starts with
// "%PDF-", else "-stdin.png" (mode 0600), in the temporary folder. The copy is held (claimFile)
// while this run lives: a run killed before it could remove it leaves it to the next one, which
// removes the copies nobody holds first. Throws HelperError when nothing arrives or when image data
// does not load as an image (nothing is left behind then), and base::fs::FileError when it cannot
// be written.
base::tempfile::TempFile cliTemporaryInputURL(int input = 0);

// Copies the file at `path` (tilde expanded) to descriptor `output`. Throws base::fs::FileError
// when the file cannot be read or the output cannot be written.
void cliWriteFileToStandardOutput(const std::filesystem::path& path, int output = 1);

// The error about a failed write to standard output (errno `error`).
base::fs::FileError standardOutputWriteError(int error);

// What the run prints through std::cout goes to descriptor `output` through this buffer while it
// lives, so that a failed write (a full disk, a reader that went away) is remembered instead of
// lost. After the first failure nothing more is written.
class CliStandardOutput : private std::streambuf {
 public:
  explicit CliStandardOutput(std::ostream& stream = std::cout, int output = 1);
  ~CliStandardOutput() override;
  CliStandardOutput(const CliStandardOutput&) = delete;
  CliStandardOutput& operator=(const CliStandardOutput&) = delete;

  // Writes out what is buffered; throws standardOutputWriteError when this or an earlier write
  // failed.
  void flush();
  // The errno of the first failed write, or 0.
  int error() const { return error_; }

 private:
  int_type overflow(int_type c) override;
  int sync() override;
  bool drain();

  std::ostream& stream_;
  std::streambuf* previous_;
  int output_;
  int error_ = 0;
  std::array<char, 64 * 1024> buffer_{};
};

// The message and one line break on standard error, unbuffered.
void writeCLIError(std::string_view message);

}  // namespace zyvocr
