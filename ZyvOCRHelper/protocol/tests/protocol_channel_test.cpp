// Guards the protocol channel: stray library output after the reservation goes to standard error,
// lines from many threads come out whole, and a reader that went away is an error, not a death.
#include "ZyvOCRHelper/protocol/protocol_channel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ZyvOCRHelper/protocol/helper_error.h"

namespace zyvocr {
namespace {

struct ChildOutput {
  int status = -1;
  std::string out;
  std::string err;
};

std::string drain(int fd) {
  std::string s;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) s.append(buffer, static_cast<std::size_t>(n));
  return s;
}

// Runs `body` in a child whose descriptors 1 and 2 are pipes read by the parent.
template <class Body>
ChildOutput inChild(Body body) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  std::fflush(nullptr);  // buffered test-runner output must not be written twice
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    _exit(body());
  }
  close(out[1]);
  close(err[1]);
  ChildOutput result;
  std::thread errReader([&] { result.err = drain(err[0]); });
  result.out = drain(out[0]);
  errReader.join();
  close(out[0]);
  close(err[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

TEST(ProtocolChannel, StrayOutputGoesToStandardErrorAndLinesStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  const ChildOutput r = inChild([] {
    reserveStandardOutputForHelperProtocol();
    // Programs the helper starts do not inherit the channel.
    if ((::fcntl(*helperProtocolOutput(), F_GETFD) & FD_CLOEXEC) == 0) return 3;
    std::printf("stray library text\n");
    std::fflush(stdout);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) {
          writeJSONLine(base::json::Value{{"thread", t}, {"i", i}, {"pad", std::string(500, 'x')}});
        }
      });
    }
    for (auto& th : threads) th.join();
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_EQ(r.err, "stray library text\n");
  std::istringstream lines(r.out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    const auto v = base::json::parse(line);
    EXPECT_EQ(v["pad"].get<std::string>().size(), 500u);
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(ProtocolChannel, ErrorLineAndFallback) {
  const ChildOutput r = inChild([] {
    writeError(HelperError("Could not open \"x\"/y."));
    return 0;
  });
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "{\"error\":\"Could not open \\\"x\\\"\\/y.\"}\n");
}

TEST(ProtocolChannel, ClosedReaderIsAnError) {
  const ChildOutput r = inChild([] {
    std::signal(SIGPIPE, SIG_IGN);
    int p[2];
    if (pipe(p) != 0) return 2;
    dup2(p[1], STDOUT_FILENO);
    close(p[1]);
    close(p[0]);  // the reader is gone
    reserveStandardOutputForHelperProtocol();
    try {
      writeJSONLine(base::json::Value{{"a", 1}});
    } catch (const HelperError&) {
      return 7;
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 7);
}

}  // namespace
}  // namespace zyvocr
