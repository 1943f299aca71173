#include "ZyvOCRHelper/entry.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

#include "base/process/process.h"
#include "ZyvOCRHelper/cli/command_line.h"
#include "ZyvOCRHelper/commands.h"
#include "ZyvOCRHelper/export/replacement_child.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/protocol/protocol_channel.h"
#include "platform/imageio/library_messages.h"

namespace zyvocr {

namespace {

// "major.minor.patch" of the running kernel, read from the leading numbers of its release.
std::string osVersion() {
  utsname name{};
  if (uname(&name) != 0) return "0.0.0";
  long parts[3] = {0, 0, 0};
  const char* p = name.release;
  for (int i = 0; i < 3 && *p != '\0'; ++i) {
    char* end = nullptr;
    parts[i] = std::strtol(p, &end, 10);
    if (end == p) break;
    p = end;
    if (*p != '.') break;
    ++p;
  }
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "arm64";
#else
  utsname name{};
  return uname(&name) == 0 ? std::string(name.machine) : std::string("unknown");
#endif
}

// Image-library warnings belong in the diagnostics log: standard error carries the one error line.
void logLibraryMessage(std::string_view domain, std::string_view level, std::string_view message) {
  helperLog("library-message", {{"domain", domain}, {"level", level}, {"text", message}});
}

}  // namespace

void ZyvOCRHelper::main(int argc, char** argv) {
  // A reader that goes away must give a write error we can report, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // Tools we start (capture, chooser, scanner, mail) die with us.
  base::process::installTerminationHandlers();
  platform::imageio::setLibraryMessageSink(logLibraryMessage);

  if (argc >= 2 && std::string_view(argv[1]) == "export-generate-replacements") {
    runReplacementPdfGenerationChildCommand(argc, argv);
  }
  if (shouldRunCommandLineInterface(argc, argv)) {
    runCommandLineInterface(argc, argv);
  }

  const std::optional<std::string> command = argc >= 2 ? std::optional<std::string>(argv[1]) : std::nullopt;
  try {
    reserveStandardOutputForHelperProtocol();
    if (!command) throw HelperError("Expected a helper command.");
    helperLog("helper-command-started", {{"command", *command},
                                         {"arch", architecture()},
                                         {"osVersion", osVersion()},
                                         {"processorCount", sysconf(_SC_NPROCESSORS_ONLN)}});
    runHelperCommand(*command);
    helperLog("helper-command-completed", {{"command", *command}, {"pid", getpid()}});
  } catch (const std::exception& error) {
    helperLog("helper-command-failed", {{"command", command}, {"pid", getpid()}, {"error", error}});
    writeError(error);
    std::exit(1);
  }
}

}  // namespace zyvocr
