/*
 * Runs the chooser as a child process and turns its exit status and output into a result or an
 * exception. runModal builds the command line, waits for the program to end, then tests for
 * success, a missing display and a cancel, in that order; any other ending throws. The separator
 * passed to the program is also the one splitPaths cuts at, so the two must stay the same.
 */
#include "platform/appkit/open_panel.h"

#include <cstdlib>
#include <string_view>

#include "base/process/process.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace zyvocr::platform::appkit {

namespace process = base::process;

namespace {

// Newlines in file names are far rarer than "|", zenity's own separator.
constexpr std::string_view kSeparator = "\n";

// GTK matches patterns case-sensitively, so each letter becomes a class: "*.[pP][dD][fF]".
std::string caseInsensitivePattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    // Only a to z become classes: "jp2" gives "*.[jJ][pP]2". An upper-case letter is copied as it
    // is and matches only itself.
    if (c >= 'a' && c <= 'z') {
      pattern += '[';
      pattern += c;
      pattern += static_cast<char>(c - 'a' + 'A');
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

std::vector<std::string> splitPaths(std::string_view output) {
  // One final separator is dropped, so "a\nb\n" gives a and b. Empty pieces in between are
  // skipped, and empty output gives no paths.
  if (output.ends_with(kSeparator)) output.remove_suffix(kSeparator.size());
  std::vector<std::string> paths;
  while (!output.empty()) {
    const auto end = output.find(kSeparator);
    const auto path = output.substr(0, end);
    if (!path.empty()) paths.emplace_back(path);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + kSeparator.size());
  }
  return paths;
}

}  // namespace

FileChooserConfiguration FileChooserConfiguration::fromEnvironment() {
  FileChooserConfiguration configuration;
  if (const char* program = std::getenv("ZYV_FILE_CHOOSER"); program != nullptr && *program != '\0') {
    configuration.program = program;
  }
  return configuration;
}

std::vector<std::string> fileChooserArguments(const OpenPanel& panel) {
  std::vector<std::string> arguments{"--file-selection", "--title=" + panel.title,
                                     "--separator=" + std::string(kSeparator)};
  if (panel.allowsMultipleSelection) arguments.emplace_back("--multiple");
  if (panel.canChooseDirectories && !panel.canChooseFiles) arguments.emplace_back("--directory");
  // The filter applies only when files can be chosen. The text before "|" is the label, and the
  // patterns after it are separated by spaces.
  if (!panel.allowedFileExtensions.empty() && panel.canChooseFiles) {
    std::string filter = "PDFs and images |";
    for (const auto& extension : panel.allowedFileExtensions) filter += " " + caseInsensitivePattern(extension);
    arguments.push_back("--file-filter=" + filter);
  }
  return arguments;
}

OpenPanelResult runModal(const OpenPanel& panel, const FileChooserConfiguration& configuration) {
  process::SpawnOptions options;
  options.argv.push_back(configuration.program);
  const auto arguments = fileChooserArguments(panel);
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());

  process::Result result;
  try {
    // Only a failure to start is translated below; other exceptions from the run reach the caller
    // unchanged.
    result = process::run(options);
  } catch (const process::SpawnError& error) {
    throw OpenPanelError(std::string("The file chooser could not be shown: ") + error.what());
  }

  const auto& status = result.status;
  // Success with no output still answers ok, with an empty path list.
  if (status.success()) return {ModalResponse::ok, splitPaths(result.stdoutBytes)};
  // GTK without a display ends with the same status as a cancel; only its warning tells them apart.
  if (result.stderrBytes.find("cannot open display") != std::string::npos) {
    throw OpenPanelError("The file chooser could not be shown because no display is available.");
  }
  // 1: cancelled or closed; 5: zenity's own time-out, which we never set.
  if (status.exited && (status.code == 1 || status.code == 5)) return {ModalResponse::cancel, {}};
  std::string detail;
  // Error output that is not valid UTF-8 or is blank is replaced by the description of the exit
  // status.
  if (base::unicode::isValidUTF8(result.stderrBytes)) detail = base::unicode::trimWhiteSpace(result.stderrBytes);
  if (detail.empty()) detail = status.describe();
  throw OpenPanelError("The file chooser failed: " + detail);
}

}  // namespace zyvocr::platform::appkit
