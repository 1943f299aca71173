/*
 * Builds and runs the command for a screenshot. Arguments in screencapture's style go unchanged to
 * a configured tool, or else are translated for maim or ImageMagick's import, whichever is found
 * first. The run's exit status and error text go back to the caller, with the text of a cancelled
 * maim selection removed.
 */
#include "platform/ui/screen_capture.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace zyvocr::platform::ui {

namespace process = base::process;

namespace {

// maim's words when the user presses a key or right-clicks during the selection. A cancelled
// selection reports nothing, as screencapture does, so the caller says "cancelled".
constexpr std::string_view kMaimCancelText = "Selection was cancelled";

std::optional<std::filesystem::path> findTool(std::string_view name, const ScreenCaptureConfiguration& configuration) {
  // An explicit search path replaces the process's PATH entirely; there is no fallback to it when
  // the tool is missing.
  if (configuration.searchPath) return process::findProgram(name, *configuration.searchPath);
  return process::findProgram(name);
}

}  // namespace

std::vector<std::string> screencaptureArguments(bool playSound, const std::string& path) {
  std::vector<std::string> arguments{"-i", "-s"};
  if (!playSound) arguments.emplace_back("-x");
  arguments.push_back(path);
  return arguments;
}

ScreenCaptureConfiguration ScreenCaptureConfiguration::fromEnvironment() {
  ScreenCaptureConfiguration configuration;
  if (const char* tool = std::getenv("ZYV_SCREENCAPTURE_TOOL"); tool != nullptr && *tool != '\0') {
    configuration.tool = tool;
  }
  if (const char* whole = std::getenv("ZYV_SCREENCAPTURE_WHOLE_SCREEN"); whole != nullptr) {
    // Only the exact value 1 turns this on; an empty value, 0 or true all leave a selection.
    configuration.wholeScreen = std::string_view(whole) == "1";
  }
  return configuration;
}

std::vector<std::string> adapterCommand(const std::vector<std::string>& arguments,
                                        const ScreenCaptureConfiguration& configuration) {
  bool silent = false;
  std::optional<std::string> path;
  // -i and -s are passed over because the configuration decides between selection and whole
  // screen. If several paths are given, the last one wins.
  for (const auto& argument : arguments) {
    if (argument == "-x") {
      silent = true;
    } else if (!argument.starts_with("-")) {
      path = argument;
    }
  }
  if (!path) throw process::SpawnError("The screen-capture adapter needs an output path.", EINVAL);
  // An absolute path can never be read as an option by the tool.
  const std::string output = std::filesystem::absolute(*path).string();

  // maim is tried first, so import is looked up only when maim is absent.
  if (const auto maim = findTool("maim", configuration)) {
    // maim plays no sound; -u leaves the pointer out, as screencapture does.
    if (configuration.wholeScreen) return {maim->string(), "-u", output};
    return {maim->string(), "-s", "-u", output};
  }
  if (const auto import = findTool("import", configuration)) {
    std::vector<std::string> command{import->string()};
    // import makes a sound unless told otherwise, so -x has to be carried over here.
    if (silent) command.emplace_back("-silent");
    if (configuration.wholeScreen) {
      // Naming the root window makes import grab the whole screen at once instead of waiting for a
      // click or drag.
      command.emplace_back("-window");
      command.emplace_back("root");
    }
    command.push_back(output);
    return command;
  }
  throw process::SpawnError("No screen-capture program was found. Install maim or ImageMagick.", ENOENT);
}

ScreenCaptureToolResult runScreenCapture(const std::vector<std::string>& arguments,
                                         const ScreenCaptureConfiguration& configuration) {
  process::SpawnOptions options;
  if (configuration.tool) {
    options.argv.push_back(*configuration.tool);
    // A configured tool understands these arguments itself, so they follow its name in the same
    // order and the path is not made absolute.
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  } else {
    options.argv = adapterCommand(arguments, configuration);
  }
  options.stdoutMode = process::Stream::inherit;
  options.stderrMode = process::Stream::capture;

  const auto result = process::run(options);
  ScreenCaptureToolResult outcome{result.status, result.stderrBytes};
  // All three conditions matter: a configured tool's text is never altered, a successful run keeps
  // its output, and other failures keep their explanation. The status stays unsuccessful, so the
  // caller can tell a cancel, which has no text, from a finished capture.
  if (!configuration.tool && !outcome.status.success() &&
      outcome.errorOutput.find(kMaimCancelText) != std::string::npos) {
    outcome.errorOutput.clear();
  }
  return outcome;
}

}  // namespace zyvocr::platform::ui
