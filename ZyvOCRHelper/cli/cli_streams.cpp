/*
 * Carries bytes between the standard streams and files and turns failed reads and writes into
 * errors that name the stream or file. Standard input is staged as a temporary file and a finished
 * file is sent to standard output, both through copyChunks. CliStandardOutput takes the place of a
 * stream's buffer and remembers the first write error until flush throws it.
 */
#include "ZyvOCRHelper/cli/cli_streams.h"

#include <cerrno>
#include <string>
#include <vector>

#include <unistd.h>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/tempfile/claimed_folders.h"
#include "platform/ui/readable_image.h"

namespace zyvocr {

namespace {

constexpr std::size_t kChunkBytes = 1024 * 1024;

// One read, retried on EINTR: the bytes read, 0 at the end, -1 with errno on failure.
ssize_t readSome(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Copies `from` to `to` chunk by chunk until `from` ends. The errno of a failed read or write is
// thrown about `readPath` or `writePath`.
void copyChunks(int from, int to, const std::filesystem::path& readPath, const std::filesystem::path& writePath) {
  // One buffer serves the whole copy, so memory use does not grow with the size of the data.
  std::vector<char> buffer(kChunkBytes);
  for (;;) {
    const ssize_t n = readSome(from, buffer.data(), buffer.size());
    if (n < 0) throw base::fs::FileError::fromErrno(errno, readPath, base::fs::FileAccess::read);
    if (n == 0) return;
    if (const int error = base::fs::writeAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
      if (to == 1) throw standardOutputWriteError(error);
      throw base::fs::FileError::fromErrno(error, writePath, base::fs::FileAccess::write);
    }
  }
}

}  // namespace

namespace {

constexpr std::string_view kStagedInputRole = "stdin";

// "zyvocr-<36-character UUID>-stdin.pdf" or ".png": the copies of standard input runs stage.
bool isStagedInputName(std::string_view name) {
  constexpr std::string_view prefix = "zyvocr-";
  constexpr std::size_t uuidLength = 36;
  // The length test keeps substr within the name. Of the UUID only the length is checked, not its
  // characters.
  if (!name.starts_with(prefix) || name.size() < prefix.size() + uuidLength) return false;
  const std::string_view rest = name.substr(prefix.size() + uuidLength);
  return rest == "-stdin.pdf" || rest == "-stdin.png";
}

}  // namespace

base::tempfile::TempFile cliTemporaryInputURL(int input) {
  // The first five bytes tell a PDF from image data; a pipe may deliver them in pieces.
  std::string head;
  char buffer[5];
  while (head.size() < sizeof buffer) {
    // Asks only for what is still missing: after "%PD" arrives, two more bytes are requested, so
    // the head never exceeds five.
    const ssize_t n = readSome(input, buffer, sizeof buffer - head.size());
    if (n < 0) throw base::fs::FileError::fromErrno(errno, "/dev/stdin", base::fs::FileAccess::read);
    // Fewer than five bytes are no error yet; such input is treated as an image and has to pass
    // the check below.
    if (n == 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  if (head.empty()) throw HelperError("ERROR: No image or PDF data was received on stdin.");
  const bool pdf = head == "%PDF-";
  // Runs before this run's own copy is created, because that name fits the same pattern.
  base::tempfile::removeLeftoverFiles(base::tempfile::temporaryDirectory(), isStagedInputName);
  base::tempfile::TempFile staged = base::tempfile::TempFile::create(kStagedInputRole, pdf ? "pdf" : "png");
  base::tempfile::claimFile(staged.path());
  // These bytes have already been taken from the pipe and cannot be read again, so they must go in
  // before the rest.
  if (const int error = base::fs::writeAll(staged.fd(), head)) {
    throw base::fs::FileError::fromErrno(error, staged.path(), base::fs::FileAccess::write);
  }
  copyChunks(input, staged.fd(), "/dev/stdin", staged.path());
  staged.closeFd();
  // A PDF is accepted here on its first five bytes alone; anything else must load as an image.
  if (!pdf && !platform::ui::loadsAsImage(staged.path())) {
    staged.remove();
    throw HelperError("ERROR: stdin must contain a supported image or PDF.");
  }
  return staged;
}

void cliWriteFileToStandardOutput(const std::filesystem::path& path, int output) {
  const std::filesystem::path resolved = base::fs::normalizedFilePath(path.string());
  const base::fs::UniqueFd file = base::fs::openForReading(resolved);
  copyChunks(file.get(), output, resolved, "/dev/stdout");
}

base::fs::FileError standardOutputWriteError(int error) {
  return base::fs::FileError::fromErrno(error, "/dev/stdout", base::fs::FileAccess::write);
}

CliStandardOutput::CliStandardOutput(std::ostream& stream, int output)
    : stream_(stream), previous_(stream.rdbuf()), output_(output) {
  // Sends text already waiting in the old buffer first, so it comes out ahead of what is written
  // through this one.
  stream_.flush();
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  stream_.rdbuf(this);
}

CliStandardOutput::~CliStandardOutput() {
  // A write error met here is lost with the object, so a caller who needs to know must call
  // flush() first. The old buffer is put back afterwards, or the stream would point at a destroyed
  // one.
  drain();
  stream_.rdbuf(previous_);
}

void CliStandardOutput::flush() {
  // A stream that failed stays failed: its state tells nothing more than the error kept here.
  drain();
  if (error_ != 0) throw standardOutputWriteError(error_);
}

bool CliStandardOutput::drain() {
  // Must be taken before setp, which moves the write position back to the start.
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  // After the first error nothing more is written and later bytes are dropped, so error_ keeps the
  // original cause.
  if (error_ == 0 && size > 0) error_ = base::fs::writeAll(output_, std::string_view(buffer_.data(), size));
  return error_ == 0;
}

CliStandardOutput::int_type CliStandardOutput::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  // An end-of-file argument carries no character to store, and not_eof reports success for it.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int CliStandardOutput::sync() { return drain() ? 0 : -1; }

void writeCLIError(std::string_view message) {
  // Message and line break are joined so that they go out in one call.
  std::string line(message);
  line += '\n';
  (void)base::fs::writeAll(2, line);
}

}  // namespace zyvocr
