#include "pdfium/qpdf_file_input.h"

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/fs/fd.h"
#include "base/fs/files.h"

namespace quorrel::pdfium {

namespace {

// Large enough that a walk through neighbouring objects stays in one block, small enough that a
// jump to a far object reads little it does not need.
constexpr std::size_t kBlockSize = 64 * 1024;

class DescriptorInput final : public InputSource {
 public:
  DescriptorInput(zyvocr::base::fs::UniqueFd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {}

  std::string const& getName() const override { return name_; }
  qpdf_offset_t tell() override { return position_; }
  void rewind() override { position_ = 0; }
  void unreadCh(char) override {
    if (position_ > 0) --position_;
  }

  void seek(qpdf_offset_t offset, int whence) override {
    qpdf_offset_t base = 0;
    switch (whence) {
      case SEEK_SET: break;
      case SEEK_CUR: base = position_; break;
      case SEEK_END: base = fileSize(); break;
      default: throw std::logic_error(name_ + ": seek with an unknown origin");
    }
    if ((offset < 0 && base < -offset) || (offset > 0 && base > INT64_MAX - offset)) {
      throw std::runtime_error(name_ + ": seek outside the file");
    }
    position_ = base + offset;
  }

  std::size_t read(char* buffer, std::size_t length) override {
    last_offset = position_;
    std::size_t done = 0;
    while (done < length) {
      const std::size_t copied = fromBlock(buffer + done, length - done);
      if (copied > 0) {
        done += copied;
        continue;
      }
      const std::size_t rest = length - done;
      if (rest >= kBlockSize) {
        // A stream's data or any long read goes straight to the caller's buffer.
        std::size_t count = 0;
        readOrThrow(static_cast<std::uint64_t>(position_), buffer + done, rest, count);
        position_ += static_cast<qpdf_offset_t>(count);
        done += count;
        break;
      }
      if (!fillBlock()) break;  // the end of the file
    }
    return done;
  }

  // Moves past the next end of line and any run of CR and LF after it; returns the offset of that
  // end of line, or the end of the file when none comes.
  qpdf_offset_t findAndSkipNextEOL() override {
    while (true) {
      if (!inBlock() && !fillBlock()) return position_;
      const char* begin = block_.data() + (position_ - blockStart_);
      const char* end = block_.data() + block_.size();
      const char* found = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
      position_ += found - begin;
      if (found == end) continue;
      const qpdf_offset_t eol = position_;
      char c = 0;
      while (read(&c, 1) == 1) {
        if (c != '\r' && c != '\n') {
          unreadCh(c);
          break;
        }
      }
      return eol;
    }
  }

 private:
  bool inBlock() const {
    return position_ >= blockStart_ && position_ < blockStart_ + static_cast<qpdf_offset_t>(block_.size());
  }

  std::size_t fromBlock(char* out, std::size_t length) {
    if (!inBlock()) return 0;
    const auto offset = static_cast<std::size_t>(position_ - blockStart_);
    const std::size_t count = std::min(length, block_.size() - offset);
    std::memcpy(out, block_.data() + offset, count);
    position_ += static_cast<qpdf_offset_t>(count);
    return count;
  }

  // Reads the block holding the current position; false at the end of the file.
  bool fillBlock() {
    const qpdf_offset_t start = position_ - position_ % static_cast<qpdf_offset_t>(kBlockSize);
    block_.resize(kBlockSize);
    std::size_t count = 0;
    readOrThrow(static_cast<std::uint64_t>(start), block_.data(), kBlockSize, count);
    block_.resize(count);
    blockStart_ = start;
    return inBlock();
  }

  void readOrThrow(std::uint64_t offset, char* buffer, std::size_t length, std::size_t& count) {
    if (const int error = zyvocr::base::fs::readAt(fd_.get(), offset, buffer, length, count); error != 0) {
      throw std::runtime_error(name_ + ": read failed: " + std::strerror(error));
    }
  }

  qpdf_offset_t fileSize() const {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) throw std::runtime_error(name_ + ": " + std::strerror(errno));
    return static_cast<qpdf_offset_t>(info.st_size);
  }

  zyvocr::base::fs::UniqueFd fd_;
  std::string name_;
  qpdf_offset_t position_ = 0;
  std::string block_;
  qpdf_offset_t blockStart_ = 0;
};

}  // namespace

void process_descriptor(QPDF& qpdf, int fd, const std::string& name, const char* password) {
  zyvocr::base::fs::UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (own.get() < 0) throw std::runtime_error(name + ": cannot be read again: " + std::strerror(errno));
  qpdf.processInputSource(std::make_shared<DescriptorInput>(std::move(own), name), password);
}

}  // namespace quorrel::pdfium
