// Peak memory of reading a large OCR-server reply: a child process recognises one small raster
// through the server engine against a local server whose reply is just under the 64 MiB cap
// (streamed from a file, so the server costs the child nothing), and the kernel's peak resident
// memory of that child is printed beside the reply's size. Target: under 400 MB for 63 MiB, in
// both reply forms.
//
// Usage: bench_ocr_reply_memory [--mib N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "bench/support/measured_run.h"
#include "quorrel/ocr/http_simple/http_ocr_engine.h"

namespace {

namespace fs = std::filesystem;

// A reply of about `bytes` bytes in the standard or the compact form, words with polygons.
void writeReply(const fs::path& file, std::uint64_t bytes, bool compact) {
  std::ofstream out(file, std::ios::binary);
  out << (compact ? "{\"result\": [" : "{\"results\": [");
  std::uint64_t written = 14;
  for (std::uint64_t i = 0; written + 200 < bytes; ++i) {
    const double x = static_cast<double>(i % 4000) + 0.5;
    const double y = static_cast<double>(i / 4000 % 4000) + 0.25;
    char item[256];
    const int n = compact ? std::snprintf(item, sizeof item,
                                          "%s[[[%.1f,%.2f],[%.1f,%.2f],[%.1f,%.2f],[%.1f,%.2f]],\"Recognised\",0.953]",
                                          i ? "," : "", x, y, x + 90, y, x + 90, y + 30, x, y + 30)
                          : std::snprintf(item, sizeof item,
                                          "%s{\"text\":\"Recognised\",\"bbox\":[%.1f,%.2f,%.1f,%.2f],\"confidence\":0.953,"
                                          "\"polygon\":[[%.1f,%.2f],[%.1f,%.2f],[%.1f,%.2f],[%.1f,%.2f]]}",
                                          i ? "," : "", x, y, x + 90, y + 30, x, y, x + 90, y, x + 90, y + 30, x, y + 30);
    out.write(item, n);
    written += static_cast<std::uint64_t>(n);
  }
  out << "]}";
}

// Serves `reply` (a file) to every request on 127.0.0.1, read and sent in small chunks.
class FileServer {
 public:
  explicit FileServer(fs::path reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FileServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ocr"; }

 private:
  fs::path reply_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;

  void serve() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::string request;
      char chunk[65536];
      // Headers, then as much body as they announce.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        request.append(chunk, static_cast<std::size_t>(n));
      }
      const auto end = request.find("\r\n\r\n");
      const auto header = request.find("Content-Length: ");
      std::size_t body = header != std::string::npos ? std::stoul(request.substr(header + 16)) : 0;
      std::size_t have = end == std::string::npos ? 0 : request.size() - end - 4;
      while (have < body) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
      }
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                               std::to_string(fs::file_size(reply_)) + "\r\n\r\n";
      ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      std::ifstream in(reply_, std::ios::binary);
      while (in) {
        in.read(chunk, sizeof chunk);
        if (in.gcount() > 0 && ::send(fd, chunk, static_cast<std::size_t>(in.gcount()), MSG_NOSIGNAL) <= 0) break;
      }
      ::close(fd);
    }
  }
};

// The child: one recognition of a 2 × 2 raster against the reply; prints the number of words.
int child(const fs::path& reply) {
  FileServer server(reply);
  quorrel::ocr::http_simple::HttpOcrEngine engine("http-ocr", server.url(), {}, {});
  const std::vector<std::uint8_t> pixels(12, 200);
  const auto words = engine.recognize(pixels, 2, 2, {"eng", 150});
  std::printf("%zu\n", words.size());
  return words.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return child(argv[2]);
  std::uint64_t mib = 63;
  if (argc == 3 && std::string(argv[1]) == "--mib") {
    mib = std::strtoull(argv[2], nullptr, 10);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: bench_ocr_reply_memory [--mib N]\n");
    return 2;
  }
  const auto dir = zyvocr::base::tempfile::TempDir::create("bench-ocr-reply");
  bool met = true;
  for (const bool compact : {false, true}) {
    const fs::path reply = dir.path() / "reply.json";
    writeReply(reply, mib << 20, compact);
    const zyvocr::bench::Cost cost = zyvocr::bench::runMeasured({fs::read_symlink("/proc/self/exe").string(), "--child", reply.string()});
    const double peakMiB = static_cast<double>(cost.peakKiB) / 1024.0;
    const double replyMiB = static_cast<double>(fs::file_size(reply)) / (1024.0 * 1024.0);
    const bool under = peakMiB * 1024.0 * 1024.0 < 400e6;
    met = met && under;
    std::printf("%s reply %.1f MiB: child peak RSS %.1f MiB (%.1f times the reply; target under 400 MB) %s\n",
                compact ? "compact " : "standard", replyMiB, peakMiB, peakMiB / replyMiB, under ? "ok" : "OVER");
  }
  return met ? 0 : 1;
}
