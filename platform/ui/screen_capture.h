// The screen-capture program: any program that takes screencapture's arguments ("-i" interactive,
// "-s" selection with the mouse, "-x" no sound, then the PNG path), named by
// ZYV_SCREENCAPTURE_TOOL. Without one, our adapter maps those arguments onto maim (preferred) or
// ImageMagick's import: "maim -s -u <path>" or "import [-silent] <path>" for a selection, and, when
// ZYV_SCREENCAPTURE_WHOLE_SCREEN is "1", "maim -u <path>" or "import [-silent] -window root <path>"
// for the whole screen without asking the user.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/process/process.h"

namespace zyvocr::platform::ui {

// "-i", "-s", then "-x" when no sound is wanted, then the path.
std::vector<std::string> screencaptureArguments(bool playSound, const std::string& path);

struct ScreenCaptureConfiguration {
  // A program taking screencapture's arguments; absent: the adapter.
  std::optional<std::string> tool;
  // The adapter grabs the whole screen (root window) instead of asking for a selection.
  bool wholeScreen = false;
  // The PATH in which the adapter looks for maim and import; absent: the process's PATH.
  std::optional<std::string> searchPath;

  // From ZYV_SCREENCAPTURE_TOOL (when not empty) and ZYV_SCREENCAPTURE_WHOLE_SCREEN ("1").
  static ScreenCaptureConfiguration fromEnvironment();
};

struct ScreenCaptureToolResult {
  base::process::ExitStatus status;
  // What the program wrote on standard error (empty when the adapter saw the user cancel).
  std::string errorOutput;
};

// The argv the adapter runs for screencapture's arguments. Throws base::process::SpawnError when
// neither maim nor import is installed or no path is given.
std::vector<std::string> adapterCommand(const std::vector<std::string>& arguments,
                                        const ScreenCaptureConfiguration& configuration);

// Runs the capture program (its standard output goes to ours) and waits for it without a time
// limit: the user takes as long as they need to select. Throws base::process::SpawnError when it
// cannot be started.
ScreenCaptureToolResult runScreenCapture(const std::vector<std::string>& arguments,
                                         const ScreenCaptureConfiguration& configuration);

}  // namespace zyvocr::platform::ui
