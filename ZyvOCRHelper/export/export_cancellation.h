// Stopping a running export: SIGTERM, SIGINT and SIGHUP only raise a process-wide flag (and are passed on
// to the replacement-generation child while one runs); every long step of the export checks the
// flag between units of work and unwinds with one error, so that its error paths remove whatever
// it had staged.
#pragma once

#include <atomic>
#include <csignal>

#include <sys/types.h>

namespace zyvocr {

// 1 once SIGTERM, SIGINT or SIGHUP arrived after arming; cleared only by arming.
extern std::atomic<int> exportTerminationRequested;
// The running replacement-generation child, or 0 when none runs.
extern std::atomic<pid_t> activeExportChildProcessID;

// Raises the flag and sends the same signal to the recorded child. Async-signal-safe.
extern "C" void exportTerminationSignalHandler(int signalNumber);

// Clears the flag and installs the handler for SIGTERM, SIGINT and SIGHUP for the rest of the process,
// replacing the start-up handlers (which would end the process).
void armExportTermination();

// Throws HelperError "PDF export was cancelled." once the flag is raised.
void throwIfExportTerminationRequested();

}  // namespace zyvocr
