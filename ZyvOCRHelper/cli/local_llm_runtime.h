// The local OCR AI runtime ("llama-server") as a child process: where it and the model files are
// found, its arguments and environment, a bounded log of its output, the wait until it answers
// its health check on 127.0.0.1 (and is confirmed to be the one listening there), and its stop.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ZyvOCRHelper/cli/local_llm_settings.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/fs/fd.h"
#include "base/process/process.h"

namespace zyvocr {

// A runtime that exited or never became ready: a one-line message, and the runtime's last output
// (at most 12,000 characters, possibly many lines), which tells why, for those who ask for it.
class CliLocalLlmRuntimeError : public HelperError {
 public:
  CliLocalLlmRuntimeError(const std::string& message, std::string log) : HelperError(message), log_(std::move(log)) {}
  const std::string& log() const { return log_; }

 private:
  std::string log_;
};

struct CliLocalLlmAssets {
  std::string runtime;  // the llama-server program
  std::string model;    // the GGUF model
  std::string mmproj;   // the multimodal projector
};

// The running executable (/proc/self/exe), links resolved.
std::filesystem::path cliExecutableURL();

struct CliLocalLlmFolders {
  std::vector<std::filesystem::path> files;    // for the model and the projector
  std::vector<std::filesystem::path> runtime;  // for the program: never the current folder's
};

// "llm" beside the executable's tree (the parent of a "build" folder first), the current folder's
// "electron/native/llm" (model files only, and only inside the executable's own tree), then "llm"
// in each of the desktop app's data folders; each folder once.
CliLocalLlmFolders cliLocalLlmDirectories(const std::filesystem::path& executable, const std::filesystem::path& current);

// The first folder's entry of that name that exists (a folder counts), or nothing.
std::optional<std::filesystem::path> cliFirstExistingFile(std::string_view name,
                                                          const std::vector<std::filesystem::path>& folders);

// The three files, each from the first folder that has it. Throws HelperError naming the one that
// is missing.
CliLocalLlmAssets resolveCliLocalLlmAssets(const CliLocalLlmSettings& settings);

// The runtime's arguments after the program name.
std::vector<std::string> cliLocalLlmServerArguments(const CliLocalLlmAssets& assets, const CliLocalLlmSettings& settings,
                                                    int port);

// How the runtime's environment differs from ours: timestamps in its log, and the Metal tensor
// API off unless ZYV_ENABLE_METAL_TENSOR_API=1.
std::map<std::string, std::optional<std::string>> cliLocalLlmEnvironmentChanges();

// A port of 127.0.0.1 that was free a moment ago. Throws HelperError.
int cliFreeLocalPort();

struct CliLocalLlmTimings {
  std::chrono::milliseconds readyDeadline{std::chrono::seconds(180)};
  std::chrono::milliseconds poll{500};
  std::chrono::milliseconds probeTimeout{std::chrono::seconds(2)};
  std::chrono::milliseconds stopGrace{std::chrono::seconds(2)};
};

class CliLocalLlmServer {
 public:
  // Prints the start lines when verbose and starts the runtime. Throws the launch error.
  static std::unique_ptr<CliLocalLlmServer> start(const CliLocalLlmAssets& assets, const CliLocalLlmSettings& settings,
                                                  bool verbose, std::ostream& out);
  ~CliLocalLlmServer();
  CliLocalLlmServer(const CliLocalLlmServer&) = delete;
  CliLocalLlmServer& operator=(const CliLocalLlmServer&) = delete;

  // Returns once the runtime answers its health check and the socket listening on its port is its
  // own. Throws CliLocalLlmRuntimeError when it exits first or when the deadline passes, and
  // HelperError when another program listens on the port.
  void waitUntilReady(bool verbose, std::ostream& out, const CliLocalLlmTimings& timings = {});

  // SIGTERM, then SIGKILL after the grace; nothing when it has already exited.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

  int port() const { return port_; }
  pid_t pid() const { return child_.pid(); }
  // The last 12,000 characters of its output.
  std::string log() const;
  // Adds a chunk of output; a chunk that is not UTF-8 text is dropped.
  void appendLog(std::string_view chunk);

 private:
  CliLocalLlmServer(base::process::Child child, int port, base::fs::UniqueFd stdoutRead, base::fs::UniqueFd stderrRead);
  bool hasExited();
  // Waits up to `limit` for the reader to reach the end of both output streams.
  void awaitOutputEnd(std::chrono::milliseconds limit) const;
  void readOutput(int stdoutFd, int stderrFd, int wakeFd);
  void stopReading();

  base::process::Child child_;
  int port_;
  bool exited_ = false;
  mutable std::mutex logLock_;
  std::string logText_;
  base::fs::UniqueFd stdoutRead_;
  base::fs::UniqueFd stderrRead_;
  base::fs::UniqueFd wakeRead_;
  base::fs::UniqueFd wakeWrite_;
  std::atomic<bool> outputEnded_{false};
  std::thread reader_;
};

// Adds a chunk of the runtime's output to its log: a chunk that is empty or not UTF-8 text is
// dropped, and the log keeps its last 12,000 characters.
void cliAppendLog(std::string& log, std::string_view chunk);

// Whether the socket listening on 127.0.0.1:port is held by the process `pid` (read from
// /proc/net/tcp and /proc/<pid>/fd).
bool cliPortListenerBelongsTo(int port, pid_t pid);

}  // namespace zyvocr
