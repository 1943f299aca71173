// zyvocr-settings-sync: reads the desktop settings JSON on standard input and stores it in the
// shared defaults suite. Exit status 0 and no output, or 1 with {"error":"..."} on standard error.
#include <exception>
#include <cerrno>
#include <string>

#include <unistd.h>

#include "base/fs/files.h"
#include "zyvocr-settings-sync/settings_sync.h"

int main() {
  using namespace zyvocr;
  std::string input;
  // An unreadable standard input counts as what arrived before the failure. Reading stops as soon
  // as the input outgrows what the suite holds, so a huge input is refused at once.
  const int readError = base::fs::readAll(STDIN_FILENO, input, settings_sync::kMaxSettingsInputBytes);
  settings_sync::SyncOutcome outcome;
  try {
    outcome = readError == EFBIG ? settings_sync::inputTooLarge() : settings_sync::runSettingsSync(input);
  } catch (const std::exception& e) {
    outcome = {1, settings_sync::errorJSON(e.what())};
  }
  if (!outcome.standardError.empty()) (void)base::fs::writeAll(STDERR_FILENO, outcome.standardError);
  return outcome.exitStatus;
}
