/*
 * Drives an external scanning program to list devices and to scan one page, and turns its
 * time-outs, failures and unreadable output into ScannerError. Both operations take the same
 * configuration, which the environment can override, and start the program anew with their own
 * arguments and time limit. A scanned page is checked in a private folder before it moves to its
 * lasting place.
 */
#include "platform/ui/scanner.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/process/process.h"
#include "base/tempfile/tempfile.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "platform/ui/readable_image.h"

namespace zyvocr::platform::ui {

namespace process = base::process;

namespace {

// Prefers the tool's own words, but only when they are valid UTF-8 and not just white space,
// because the text ends up in a message for the user.
std::string failureText(const process::Result& result, std::string_view fallback) {
  if (base::unicode::isValidUTF8(result.stderrBytes)) {
    const auto text = base::unicode::trimWhiteSpace(result.stderrBytes);
    if (!text.empty()) return std::string(text);
  }
  return std::string(fallback);
}

}  // namespace

ScannerConfiguration ScannerConfiguration::fromEnvironment() {
  ScannerConfiguration configuration;
  // A variable that is set but empty counts as unset, so the default program stays.
  if (const char* tool = std::getenv("ZYV_DEVICE_IMPORT_TOOL"); tool != nullptr && *tool != '\0') {
    configuration.program = tool;
  }
  if (const char* device = std::getenv("ZYV_SCANNER_DEVICE"); device != nullptr && *device != '\0') {
    configuration.device = device;
  }
  return configuration;
}

std::vector<std::string> listScanners(const ScannerConfiguration& configuration) {
  // Checked before running so that a missing program means no scanners instead of a start failure.
  if (!process::findProgram(configuration.program)) return {};
  process::SpawnOptions options;
  // scanimage expands %d to the device name and %n to a line break, giving one name per line.
  options.argv = {configuration.program, "--formatted-device-list=%d%n"};
  const auto result = process::run(options, {.timeout = configuration.listTimeout});
  if (result.timedOut) {
    throw ScannerError("Looking for scanners took too long.");
  }
  if (!result.status.success()) throw ScannerError(failureText(result, "Could not look for scanners."));

  std::vector<std::string> devices;
  std::string_view rest = result.stdoutBytes;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const auto line = rest.substr(0, end);
    if (!line.empty()) devices.emplace_back(line);
    // The last line may lack a line feed. Without this exit, npos + 1 would wrap to 0, nothing
    // would be removed, and the loop would never end.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return devices;
}

std::filesystem::path scanPage(const ScannerConfiguration& configuration, const std::string& device) {
  // scanimage writes "<file>.part" and renames it, so it works in a private folder; the finished
  // page then replaces our own exclusive placeholder in the temporary folder.
  auto folder = base::tempfile::TempDir::create("scanning");
  const auto scanned = folder / "scan.png";

  process::SpawnOptions options;
  options.argv = {configuration.program, "--device-name=" + device, "--format=png",
                  "--output-file=" + scanned.string()};
  options.stdoutMode = process::Stream::discard;
  const auto result = process::run(options, {.timeout = configuration.scanTimeout});
  if (result.timedOut) {
    throw ScannerError("The scanner did not finish in time.");
  }
  if (!result.status.success()) throw ScannerError(failureText(result, "The scanner did not deliver an image."));
  // A successful exit does not prove that a complete image was written, so the file is decoded
  // before it is handed on.
  if (!loadsAsImage(scanned)) throw ScannerError("The scanner did not deliver a readable image.");

  auto page = base::tempfile::TempFile::create("scan", "png");
  // Only the reserved name is needed from here on; the rename puts another file in its place.
  page.closeFd();
  std::error_code error;
  // The error_code form lets a failed move be reported as ScannerError, not as a filesystem
  // exception.
  std::filesystem::rename(scanned, page.path(), error);
  if (error) throw ScannerError("Could not store the scanned image: " + error.message());
  // Comes last, so that the page is given up to the caller only once it is in place.
  return page.keepUntilHandedOver();
}

}  // namespace zyvocr::platform::ui
