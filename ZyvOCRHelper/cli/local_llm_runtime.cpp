/*
 * Finds the runtime and model files, starts the runtime as a child process on a loopback port and
 * watches it until it can take requests. Callers go through start, waitUntilReady and stop in that
 * order; start returns while the model is still loading. A reader thread drains both output pipes
 * into one bounded log, shared with the calling thread under a lock, and start-up failures carry
 * that log in their exception. A pipe of its own wakes the reader when it has to end, so it can be
 * joined even while the streams are open.
 */
#include "ZyvOCRHelper/cli/local_llm_runtime.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>

#include "ZyvOCRHelper/cli/app_settings.h"
#include "ZyvOCRHelper/cli/local_llm_http.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/fs/path.h"
#include "base/unicode/convert.h"
#include "base/unicode/graphemes.h"
#include "base/unicode/properties.h"

namespace zyvocr {

namespace fs = std::filesystem;
namespace uni = base::unicode;
using Clock = std::chrono::steady_clock;

namespace {

// Counted in user-perceived characters, not bytes; cliAppendLog keeps the newest ones.
constexpr std::size_t kLogCharacters = 12000;

std::string trimmed(std::string_view text) { return std::string(uni::trim(text, uni::isWhitespaceOrNewline)); }

// The shortest decimal that reads back as the same value, with at least one digit after the point.
std::string decimal(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  // A whole number such as 1 prints as "1" and becomes "1.0". Exponent forms, "inf" and "nan"
  // contain one of the searched letters and stay as they are.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// True when `path` is `root` or lies below it (both standardised absolute paths).
bool isInside(const fs::path& path, const fs::path& root) {
  // Comparing whole path components keeps /opt/zyv2 from passing as lying below /opt/zyv, which a
  // plain string prefix test would allow.
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// A variable that is set but blank still counts as set, unlike one that is absent.
std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Inodes of the sockets listening on `port` that a connection to 127.0.0.1:port can reach.
std::set<std::string> listeningInodes(int port) {
  std::set<std::string> inodes;
  const std::set<std::string> reachable{"0100007F", "00000000", "00000000000000000000000000000000",
                                        "0000000000000000FFFF00000100007F"};
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
        continue;
      }
      const auto colon = local.rfind(':');
      // State 0A is a listening socket; established connections on the same port must not count.
      // The search runs from the right to split the port from the address.
      if (colon == std::string::npos || state != "0A") continue;
      int localPort = 0;
      const std::string portText = local.substr(colon + 1);
      // Ports are in hex here: "1F90" is 8080.
      if (std::from_chars(portText.data(), portText.data() + portText.size(), localPort, 16).ec != std::errc()) continue;
      if (localPort == port && reachable.contains(local.substr(0, colon))) inodes.insert(inode);
    }
  }
  return inodes;
}

}  // namespace

// The link in /proc names the running program whatever the current folder is and however it was
// invoked, which argv[0] would not guarantee.
fs::path cliExecutableURL() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  return base::fs::resolvedStandardPath(error ? fs::path() : executable);
}

// List order is search order. For /x/build/tool, d is /x/build and b is /x, so /x/llm comes before
// /x/build/llm, and the application support folders come last. Outside a "build" folder b equals d
// and the first two entries coincide, hence the cliUniqueURLs pass at the end.
CliLocalLlmFolders cliLocalLlmDirectories(const fs::path& executable, const fs::path& current) {
  const fs::path d = executable.parent_path();
  const fs::path b = d.filename() == "build" ? d.parent_path() : d;
  const fs::path c = base::fs::standardizePath(current.string());
  std::vector<fs::path> files{b / "llm", d / "llm"};
  std::vector<fs::path> runtime{b / "llm", d / "llm"};
  // A folder the user merely stands in must not hand the runtime model files to parse: only a
  // checkout that holds this very executable may.
  const fs::path developmentFolder = c / "electron/native/llm";
  // With the executable in /x/build and the user in /x, the folder /x/electron/native/llm lies
  // below /x and is accepted; from /y it is not. It joins only the model file list, so the runtime
  // program is never taken from it.
  if (isInside(base::fs::resolvedStandardPath(developmentFolder), base::fs::resolvedStandardPath(b))) {
    files.push_back(developmentFolder);
  }
  for (const auto& folder : cliAppSupportDirectories()) {
    files.push_back(folder / "llm");
    runtime.push_back(folder / "llm");
  }
  return {cliUniqueURLs(files), cliUniqueURLs(runtime)};
}

// The earliest folder holding the name wins. An error while looking at one folder counts as not
// found there, and the search goes on.
std::optional<fs::path> cliFirstExistingFile(std::string_view name, const std::vector<fs::path>& folders) {
  for (const auto& folder : folders) {
    std::error_code error;
    const fs::path candidate = folder / name;
    if (fs::exists(candidate, error)) return candidate;
  }
  return std::nullopt;
}

// Each file is looked up separately, so the model and its projector may come from different
// folders. The runtime is checked first, so its message is the one shown when nothing is
// installed.
CliLocalLlmAssets resolveCliLocalLlmAssets(const CliLocalLlmSettings& settings) {
  std::error_code error;
  const CliLocalLlmFolders folders = cliLocalLlmDirectories(cliExecutableURL(), fs::current_path(error));
  const auto runtime = cliFirstExistingFile("llama-server", folders.runtime);
  if (!runtime) {
    throw HelperError(
        "OCR AI runtime is not installed. Open ZyvOCR Settings > OCR AI and download the model + runtime first.");
  }
  const auto model = cliFirstExistingFile(settings.model.modelFileName, folders.files);
  if (!model) {
    throw HelperError("The selected OCR AI model (" + settings.model.alias +
                      ") is not installed. Open ZyvOCR Settings > OCR AI and download it first.");
  }
  const auto mmproj = cliFirstExistingFile(settings.model.mmprojFileName, folders.files);
  if (!mmproj) {
    throw HelperError("The selected OCR AI multimodal projector (" + settings.model.alias +
                      ") is not installed. Open ZyvOCR Settings > OCR AI and download it first.");
  }
  return {runtime->string(), model->string(), mmproj->string()};
}

std::vector<std::string> cliLocalLlmServerArguments(const CliLocalLlmAssets& assets, const CliLocalLlmSettings& settings,
                                                    int port) {
  // Two switches become one word: both on gives "mmap+mlock", both off gives "none".
  const char* loadMode = settings.useMmap ? (settings.mlock ? "mmap+mlock" : "mmap") : (settings.mlock ? "mlock" : "none");
  std::vector<std::string> args{"--host",
                                "127.0.0.1",
                                "--port",
                                std::to_string(port),
                                "-m",
                                assets.model,
                                "--mmproj",
                                assets.mmproj,
                                "-c",
                                std::to_string(settings.contextSize),
                                "-ngl",
                                std::to_string(settings.gpuLayers),
                                "--threads",
                                std::to_string(settings.threads),
                                "--threads-batch",
                                std::to_string(settings.threadsBatch),
                                "--batch-size",
                                std::to_string(settings.batchSize),
                                "--ubatch-size",
                                std::to_string(settings.ubatchSize),
                                "--flash-attn",
                                settings.flashAttention,
                                "--load-mode",
                                loadMode,
                                "--temp",
                                decimal(settings.temperature),
                                "--top-k",
                                "0",
                                "--top-p",
                                decimal(settings.topP),
                                "--repeat-last-n",
                                "64",
                                "--repeat-penalty",
                                "1.1",
                                "--image-max-tokens",
                                std::to_string(settings.model.imageMaxTokens),
                                "--alias",
                                settings.model.alias,
                                "--no-ui",
                                "--cache-ram",
                                "0",
                                "-np",
                                "1",
                                "--threads-http",
                                "1"};
  // Passed only when the model sets a minimum; otherwise the runtime applies its own default.
  if (settings.model.imageMinTokens) {
    args.push_back("--image-min-tokens");
    args.push_back(std::to_string(*settings.model.imageMinTokens));
  }
  return args;
}

// Holds only the differences from our own environment. A user's LLAMA_LOG_TIMESTAMPS is left
// alone, and the Metal tensor switch is added unless ZYV_ENABLE_METAL_TENSOR_API is exactly "1".
std::map<std::string, std::optional<std::string>> cliLocalLlmEnvironmentChanges() {
  std::map<std::string, std::optional<std::string>> changes;
  if (!environmentValue("LLAMA_LOG_TIMESTAMPS")) changes["LLAMA_LOG_TIMESTAMPS"] = "1";
  if (environmentValue("ZYV_ENABLE_METAL_TENSOR_API") != "1") changes["GGML_METAL_TENSOR_DISABLE"] = "1";
  return changes;
}

// Binding to port 0 makes the kernel choose a free port, and getsockname reads the choice back.
// The socket closes on return, which frees the port for the runtime but also lets another program
// take it first; waitUntilReady checks for that.
int cliFreeLocalPort() {
  base::fs::UniqueFd socketFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socketFd) throw HelperError("Could not allocate a local port for OCR AI.");
  const int reuse = 1;
  ::setsockopt(socketFd.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socketFd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw HelperError("Could not bind a local port for OCR AI.");
  }
  socklen_t length = sizeof address;
  if (::getsockname(socketFd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw HelperError("Could not resolve the local OCR AI port.");
  }
  return ntohs(address.sin_port);
}

// Compares the inodes listening on the port with the sockets the process holds open. No listener
// at all, or a descriptor folder that cannot be read, gives false.
bool cliPortListenerBelongsTo(int port, pid_t pid) {
  const std::set<std::string> inodes = listeningInodes(port);
  if (inodes.empty()) return false;
  std::set<std::string> owned;
  std::error_code error;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code linkError;
    const std::string target = fs::read_symlink(it->path(), linkError).string();
    if (!linkError && target.starts_with("socket:[") && target.ends_with("]")) {
      // Cuts the inode out of the link text: "socket:[12345]" has 14 characters, so 14 - 9 = 5 are
      // taken from position 8.
      owned.insert(target.substr(8, target.size() - 9));
    }
  }
  // One foreign listener is enough to fail, for instance another program on the wildcard address
  // beside our runtime on 127.0.0.1.
  for (const auto& inode : inodes) {
    if (!owned.contains(inode)) return false;
  }
  return true;
}

// ---- the server -------------------------------------------------------------------------------

CliLocalLlmServer::CliLocalLlmServer(base::process::Child child, int port, base::fs::UniqueFd stdoutRead,
                                     base::fs::UniqueFd stderrRead)
    : child_(std::move(child)), port_(port), stdoutRead_(std::move(stdoutRead)), stderrRead_(std::move(stderrRead)) {
  // The wake pipe has to exist before the thread starts, since the thread polls it from its first
  // round. Starting the thread last also means that a failed pipe leaves none to join.
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  wakeRead_.reset(wake[0]);
  wakeWrite_.reset(wake[1]);
  reader_ = std::thread([this] { readOutput(stdoutRead_.get(), stderrRead_.get(), wakeRead_.get()); });
}

// The reader uses this object's members, so it must be joined before they go; destroying a thread
// that is still joinable would also terminate the program.
CliLocalLlmServer::~CliLocalLlmServer() { stopReading(); }

std::unique_ptr<CliLocalLlmServer> CliLocalLlmServer::start(const CliLocalLlmAssets& assets,
                                                            const CliLocalLlmSettings& settings, bool verbose,
                                                            std::ostream& out) {
  const int port = cliFreeLocalPort();
  const auto environment = cliLocalLlmEnvironmentChanges();
  if (verbose) {
    // Shows the value the child will really see: our change when there is one, else the inherited
    // variable.
    const auto metal = environment.contains("GGML_METAL_TENSOR_DISABLE") ? environment.at("GGML_METAL_TENSOR_DISABLE")
                                                                       : environmentValue("GGML_METAL_TENSOR_DISABLE");
    out << "Starting OCR AI runtime on 127.0.0.1:" << port << "...\n"
        << "OCR AI runner: " << assets.runtime << '\n'
        << "OCR AI model: " << assets.model << '\n'
        << "OCR AI mmproj: " << assets.mmproj << '\n'
        << "Metal tensor disabled: " << metal.value_or("not set") << '\n';
    out.flush();
  }
  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  base::fs::UniqueFd outRead(outPipe[0]);
  base::fs::UniqueFd outWrite(outPipe[1]);
  if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  base::fs::UniqueFd errRead(errPipe[0]);
  // Both write ends close when start returns. If this process kept them, the reader would never
  // see end of file after the runtime exits.
  base::fs::UniqueFd errWrite(errPipe[1]);

  base::process::SpawnOptions options;
  options.executable = assets.runtime;
  options.argv = {assets.runtime};
  for (auto& arg : cliLocalLlmServerArguments(assets, settings, port)) options.argv.push_back(std::move(arg));
  options.environment = environment;
  // A pipe nobody writes: the runtime never reads the user's terminal.
  options.stdinBytes = std::string();
  options.stdoutMode = base::process::Stream::descriptor;
  options.stdoutDescriptor = outWrite.get();
  options.stderrMode = base::process::Stream::descriptor;
  options.stderrDescriptor = errWrite.get();
  options.workingDirectory = fs::path(assets.runtime).parent_path();
  // Whatever ends us, the loaded model does not stay behind.
  options.parentDeathSignal = SIGKILL;
  base::process::Child child = base::process::Child::spawn(options);
  return std::unique_ptr<CliLocalLlmServer>(
      new CliLocalLlmServer(std::move(child), port, std::move(outRead), std::move(errRead)));
}

// Polls the flag that the reader sets and returns silently at the limit, because a process that
// inherited the pipes could hold them open after the runtime has gone.
void CliLocalLlmServer::awaitOutputEnd(std::chrono::milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  while (!outputEnded_ && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CliLocalLlmServer::readOutput(int stdoutFd, int stderrFd, int wakeFd) {
  // Set once both streams have ended: everything the runtime wrote is in the log.
  struct MarkEnded {
    std::atomic<bool>& flag;
    // Running in a destructor, this covers each return below, so awaitOutputEnd does not sit out
    // its limit once the reader has left.
    ~MarkEnded() { flag = true; }
  } markEnded{outputEnded_};
  std::vector<char> buffer(64 * 1024);
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    // poll ignores negative descriptors. Without the -1, a stream that has ended would report a
    // hang-up in every round and the loop would spin.
    pollfd fds[3] = {{outOpen ? stdoutFd : -1, POLLIN, 0}, {errOpen ? stderrFd : -1, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake-up is looked at before the data, so output still in the pipes at that moment is not
    // logged.
    if (fds[2].revents != 0) return;
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets revents without any data; the read then returns 0 and the stream is
      // marked closed.
      if (fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        appendLog(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        (i == 0 ? outOpen : errOpen) = false;
      }
    }
  }
}

// Both stop and the destructor come here; the second call finds the thread already joined and
// returns. One byte is enough to end the poll, which has no time-out of its own.
void CliLocalLlmServer::stopReading() {
  if (!reader_.joinable()) return;
  const char wake = 1;
  (void)!::write(wakeWrite_.get(), &wake, 1);
  reader_.join();
}

void cliAppendLog(std::string& log, std::string_view chunk) {
  if (chunk.empty() || !uni::isValidUTF8(chunk)) return;
  log += chunk;
  // Characters are never more than bytes: only a log longer in bytes can be too long.
  if (log.size() <= kLogCharacters) return;
  // The whole log is split anew because a chunk can begin with a combining mark that belongs to
  // the last character already stored. With 12005 characters the copy starts at index 5 and keeps
  // the last 12000.
  const std::vector<std::string> characters = uni::graphemes(log);
  if (characters.size() <= kLogCharacters) return;
  std::string kept;
  for (std::size_t i = characters.size() - kLogCharacters; i < characters.size(); ++i) kept += characters[i];
  log = std::move(kept);
}

void CliLocalLlmServer::appendLog(std::string_view chunk) {
  const std::lock_guard lock(logLock_);
  cliAppendLog(logText_, chunk);
}

// Returns a copy made under the lock, so the caller can work on it while the reader goes on
// appending.
std::string CliLocalLlmServer::log() const {
  const std::lock_guard lock(logLock_);
  return logText_;
}

// The zero wait only asks whether the child has ended. The answer is remembered, so a child
// already collected is not waited for again.
bool CliLocalLlmServer::hasExited() {
  if (!exited_ && child_.waitFor(std::chrono::milliseconds(0))) exited_ = true;
  return exited_;
}

// Each round checks for an exit, probes the health address, reports progress and sleeps. The
// deadline is tested only at the top of a round, so the call can overrun it by about one probe and
// one pause.
void CliLocalLlmServer::waitUntilReady(bool verbose, std::ostream& out, const CliLocalLlmTimings& timings) {
  const auto deadline = Clock::now() + timings.readyDeadline;
  std::string lastProgress;
  const std::string health = "http://127.0.0.1:" + std::to_string(port_) + "/health";
  while (Clock::now() < deadline) {
    if (hasExited()) {
      // Gives the reader up to half a second to collect the final output, which usually tells why
      // the runtime quit.
      awaitOutputEnd(std::chrono::milliseconds(500));
      throw CliLocalLlmRuntimeError("OCR AI runtime exited before it was ready.", trimmed(log()));
    }
    bool healthy = false;
    try {
      const CliHTTPResponse response = cliHTTPData({health, "GET", std::nullopt}, timings.probeTimeout);
      // Any status outside 200 to 299 means not ready yet; the runtime answers 503 while the model
      // loads.
      healthy = response.status >= 200 && response.status <= 299;
    } catch (const std::exception&) {
      // Not listening yet, or busy loading: the next probe tells.
    }
    if (healthy) {
      // The port was free when it was chosen, but nothing held it since: page images go only to
      // the runtime we started.
      if (!cliPortListenerBelongsTo(port_, pid())) {
        // Our own child is ended before the exception leaves, since it can be alive even though
        // another program answered the probe.
        stop(timings.stopGrace);
        throw HelperError("Another program is listening on the OCR AI port 127.0.0.1:" + std::to_string(port_) + ".");
      }
      if (verbose) out << "OCR AI runtime is ready.\n" << std::flush;
      return;
    }
    if (verbose) {
      const std::string text = trimmed(log());
      // Shows just the last line of the log, and only when it differs from the one printed before,
      // so slow loading does not repeat itself on the terminal.
      const auto lineBreak = text.find_last_of("\n\r");
      const std::string last = trimmed(lineBreak == std::string::npos ? text : text.substr(lineBreak + 1));
      if (!last.empty() && last != lastProgress) {
        out << "Loading OCR AI model: " << last << '\n' << std::flush;
        lastProgress = last;
      }
    }
    std::this_thread::sleep_for(timings.poll);
  }
  // The runtime may still be running when this is thrown; ending it with stop is left to the
  // caller.
  throw CliLocalLlmRuntimeError("Timed out waiting for OCR AI runtime to load.", trimmed(log()));
}

// Asks with SIGTERM first and uses SIGKILL only after the grace period, then waits at most 30
// times one second. A repeated call sends no signal, because the exit has been recorded.
void CliLocalLlmServer::stop(std::chrono::milliseconds grace) {
  if (!hasExited()) {
    child_.signal(SIGTERM);
    if (child_.waitFor(grace)) {
      exited_ = true;
    } else {
      child_.signal(SIGKILL);
      // SIGKILL cannot be ignored; the bound only guards against a child someone else reaped.
      for (int i = 0; i < 30 && !child_.waitFor(std::chrono::seconds(1)); ++i) {
      }
      exited_ = true;
    }
  }
  // The reader is stopped last, so it keeps emptying the pipes while the runtime shuts down and a
  // full pipe cannot hold that up.
  stopReading();
}

}  // namespace zyvocr
