#include "ZyvOCRHelper/export/export_cancellation.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "base/process/process.h"
#include "tests/support/fixtures.h"

namespace zyvocr {
namespace {

using testing::errorOf;

// Puts the default dispositions back so that no other test of this binary inherits the handler.
struct RestoreDefaultDispositions {
  ~RestoreDefaultDispositions() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    activeExportChildProcessID.store(0);
  }
};

TEST(ExportCancellation, SignalRaisesTheFlagForwardsToTheChildAndTheCheckThrows) {
  RestoreDefaultDispositions restore;
  for (const int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    armExportTermination();
    EXPECT_EQ(errorOf(throwIfExportTerminationRequested), "(no error)");

    base::process::SpawnOptions options;
    options.argv = {"sleep", "30"};
    options.stdoutMode = base::process::Stream::discard;
    options.stderrMode = base::process::Stream::discard;
    auto child = base::process::Child::spawn(options);
    activeExportChildProcessID.store(child.pid());

    // The process survives its own signal: the handler only records it.
    ASSERT_EQ(::raise(signalNumber), 0);
    const auto result = child.communicate({.timeout = std::chrono::seconds(10)});
    activeExportChildProcessID.store(0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.status.exited);
    EXPECT_EQ(result.status.signal, signalNumber);

    EXPECT_EQ(exportTerminationRequested.load(), 1);
    EXPECT_EQ(errorOf(throwIfExportTerminationRequested), "PDF export was cancelled.");
    // Every later check fails too, until the next export arms again.
    EXPECT_EQ(errorOf(throwIfExportTerminationRequested), "PDF export was cancelled.");
  }
  armExportTermination();
  EXPECT_EQ(errorOf(throwIfExportTerminationRequested), "(no error)");
}

TEST(ExportCancellation, WithoutAChildOnlyTheFlagIsRaised) {
  RestoreDefaultDispositions restore;
  armExportTermination();
  activeExportChildProcessID.store(0);
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_EQ(errorOf(throwIfExportTerminationRequested), "PDF export was cancelled.");
}

}  // namespace
}  // namespace zyvocr
