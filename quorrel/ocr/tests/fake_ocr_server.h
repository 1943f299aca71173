// A fake OCR server on 127.0.0.1 for the server engine's tests: plain sockets, one thread per
// connection, so a test can answer, reset, cut a body short or hang up, and see each request's
// raw bytes, its arrival time and how many connections are still open.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorrel::ocr::testing {

struct ServerAction {
  enum class Kind { Reply, Reset, HangUp, CutBody };
  Kind kind = Kind::Reply;
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};  // before acting
  bool close = false;                  // a reply that ends its connection
};

inline ServerAction reply(int status, std::string body, std::chrono::milliseconds delay = {}) {
  return {ServerAction::Kind::Reply, status, std::move(body), delay, false};
}

class FakeOcrServer {
 public:
  using Script = std::function<ServerAction(int index)>;  // index of the request, from 0

  explicit FakeOcrServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~FakeOcrServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : connections_) thread.join();
  }
  FakeOcrServer(const FakeOcrServer&) = delete;
  FakeOcrServer& operator=(const FakeOcrServer&) = delete;

  std::string url(const std::string& path = "/ocr") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

  struct Received {
    std::string raw;  // request line, headers and body
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Received> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  // Waits (up to 10 s) until no connection is open; answers whether none is.
  bool waitUntilNoConnection() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_.empty(); });
  }

 private:
  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> open_;
  std::vector<Received> requests_;

  void acceptLoop() {
    while (!stopping_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard lock(mutex_);
      open_.push_back(fd);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void closed(int fd) {
    {
      std::lock_guard lock(mutex_);
      std::erase(open_, fd);
    }
    ::close(fd);
    changed_.notify_all();
  }

  static bool sendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads one whole request (headers and a Content-Length body); empty at end of connection.
  static std::string readRequest(int fd, std::string& buffer) {
    while (true) {
      const auto end = buffer.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::size_t length = 0;
        const auto header = buffer.find("Content-Length: ");
        if (header != std::string::npos && header < end) length = std::stoul(buffer.substr(header + 16));
        if (buffer.size() >= end + 4 + length) {
          std::string request = buffer.substr(0, end + 4 + length);
          buffer.erase(0, end + 4 + length);
          return request;
        }
      }
      char chunk[65536];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return {};
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Waits out a reply's delay; false when the server stops or the client hangs up first, so that a
  // request the client dropped does not hold its connection open for the whole delay.
  bool waitOutDelay(int fd, std::chrono::milliseconds delay) {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (!stopping_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      pollfd peer{fd, POLLRDHUP, 0};
      if (::poll(&peer, 1, static_cast<int>(std::min<long long>(left.count(), 20))) > 0 &&
          (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        return false;
      }
    }
    return false;
  }

  void serve(int fd) {
    std::string buffer;
    while (!stopping_) {
      const std::string request = readRequest(fd, buffer);
      if (request.empty()) break;
      int index = 0;
      {
        std::lock_guard lock(mutex_);
        index = static_cast<int>(requests_.size());
        requests_.push_back({request, std::chrono::steady_clock::now()});
      }
      const ServerAction action = script_(index);
      if (action.delay.count() > 0 && !waitOutDelay(fd, action.delay)) break;
      if (action.kind == ServerAction::Kind::Reset) {
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
      }
      if (action.kind == ServerAction::Kind::HangUp) break;
      const std::string head = "HTTP/1.1 " + std::to_string(action.status) + " Whatever\r\nContent-Type: application/json\r\n" +
                               (action.close ? "Connection: close\r\n" : "") +
                               "Content-Length: " + std::to_string(action.body.size() + (action.kind == ServerAction::Kind::CutBody ? 100 : 0)) +
                               "\r\n\r\n";
      if (!sendAll(fd, head + action.body)) break;
      if (action.kind == ServerAction::Kind::CutBody || action.close) break;
    }
    closed(fd);
  }
};

}  // namespace quorrel::ocr::testing
