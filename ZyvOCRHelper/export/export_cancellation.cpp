#include "ZyvOCRHelper/export/export_cancellation.h"

#include <signal.h>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/protocol_channel.h"

namespace zyvocr {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

std::atomic<int> exportTerminationRequested{0};
std::atomic<pid_t> activeExportChildProcessID{0};

extern "C" void exportTerminationSignalHandler(int signalNumber) {
  exportTerminationRequested.store(1);
  const pid_t child = activeExportChildProcessID.load();
  if (child > 0) ::kill(child, signalNumber);
}

void armExportTermination() {
  exportTerminationRequested.store(0);
  struct sigaction action {};
  action.sa_handler = exportTerminationSignalHandler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a slow call the signal interrupts returns, so nothing (a progress line to a
  // reader that stopped reading, for one) keeps the export from noticing the flag.
  action.sa_flags = 0;
  stopProtocolWritesWhen(exportTerminationRequested);
  // SIGHUP (the terminal or session that started the export went away) ends it as SIGTERM does.
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signalNumber, &action, nullptr);
}

void throwIfExportTerminationRequested() {
  if (exportTerminationRequested.load() != 0) throw HelperError("PDF export was cancelled.");
}

}  // namespace zyvocr
