#include "ZyvOCRHelper/protocol/protocol_channel.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZyvOCRHelper/protocol/helper_error.h"

namespace zyvocr {

namespace {

int gProtocolFd = -1;

// The largest request read from standard input, as for one page-session line.
constexpr std::size_t kMaxRequestBytes = std::size_t{64} << 20;

std::mutex& stdoutWriteLock() {
  static std::mutex lock;
  return lock;
}

std::atomic<const std::atomic<int>*> gWriteStop{nullptr};

bool writesStopped(const std::atomic<int>* stop) { return stop != nullptr && stop->load() != 0; }

// Waits until the descriptor takes bytes, looking at the stop flag now and then; false once it is
// set. A descriptor poll cannot watch counts as ready (the write then says what is wrong).
bool waitWritable(int fd, const std::atomic<int>* stop) {
  constexpr int kStopCheckMilliseconds = 100;
  for (;;) {
    if (writesStopped(stop)) return false;
    pollfd watched{fd, POLLOUT, 0};
    const int ready = ::poll(&watched, 1, kStopCheckMilliseconds);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

// Writes all bytes, retrying short writes and interruptions. False when the descriptor fails
// (a reader that went away gives EPIPE: SIGPIPE is ignored by the entry point) or, with `stop`,
// once the flag is set while the bytes wait for the reader.
bool writeAll(int fd, const char* data, std::size_t size, const std::atomic<int>* stop = nullptr) {
  while (size > 0) {
    if (stop != nullptr && !waitWritable(fd, stop)) return false;
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR && !writesStopped(stop)) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void reserveStandardOutputForHelperProtocol() {
  // Close-on-exec: tools the helper starts (a mail client that lives on, a capture tool) must not
  // hold the app's reader open; a child meant to write protocol lines gets the channel as its
  // standard output explicitly.
  const int duplicate = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) throw HelperError("Could not reserve stdout for the helper protocol.");
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(duplicate);
    throw HelperError("Could not redirect incidental helper output to stderr.");
  }
  gProtocolFd = duplicate;
}

std::optional<int> helperProtocolOutput() {
  if (gProtocolFd < 0) return std::nullopt;
  return gProtocolFd;
}

void writeJSONLine(const base::json::Value& value) {
  std::string encoded = base::json::encode(value);
  ProtocolLineWriter line;
  line.text() = std::move(encoded);
  line.finish();
}

ProtocolLineWriter::ProtocolLineWriter() : lock_(stdoutWriteLock()) {}

void ProtocolLineWriter::sendIfFull() {
  constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
  if (pending_.size() >= kChunkBytes) send();
}

void ProtocolLineWriter::finish() {
  send();
  pending_ = "\n";
  send();
}

void ProtocolLineWriter::send() {
  const int fd = gProtocolFd >= 0 ? gProtocolFd : STDOUT_FILENO;
  if (!writeAll(fd, pending_.data(), pending_.size(), gWriteStop.load())) {
    throw HelperError("Could not write to the helper protocol output.");
  }
  pending_.clear();
}

void stopProtocolWritesWhen(const std::atomic<int>& flag) { gWriteStop.store(&flag); }

std::string readRequestBytes() {
  std::string bytes;
  // A request in a file is read into room of its size, not grown by doubling.
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), kMaxRequestBytes) + 1);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // an unreadable standard input counts as what arrived so far
    }
    if (n == 0) break;
    // A request past the limit is refused as it arrives, without holding more of it.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxRequestBytes) base::json::detail::throwFormat("");
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (bytes.empty()) bytes = "{}";
  return bytes;
}

void writeErrorMessage(const std::string& message) {
  std::string line;
  try {
    line = base::json::encode(base::json::Value{{"error", message}});
  } catch (...) {
    static constexpr char kFallback[] = "{\"error\":\"Unknown error\"}\n";
    writeAll(STDERR_FILENO, kFallback, sizeof kFallback - 1);
    return;
  }
  writeAll(STDERR_FILENO, line.data(), line.size());
  writeAll(STDERR_FILENO, "\n", 1);
}

void writeError(const std::exception& error) { writeErrorMessage(errorMessage(error)); }

}  // namespace zyvocr
