/*
 * Writes a fixed-layout report to the caller's stream, combining the caller's arguments with what
 * it looks up itself: working directory, version, build kind and read access to the input. A
 * lookup that finds nothing becomes text in the report, so the run goes on to its own checks.
 */
#include "ZyvOCRHelper/cli/diagnostics_report.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include <cstdlib>

#include <unistd.h>

#include "ZyvOCRHelper/cli/app_settings.h"

namespace zyvocr {

namespace {

// Whether this process may read the input as typed (a leading "~" standing for the home folder):
// on Linux the permission that decides whether a file can be recognised is the file's own.
std::string inputAccess(const std::optional<std::string>& input) {
  if (!input) return "no input";
  std::string path = *input;
  // With HOME set to /home/a, "~/x.pdf" becomes /home/a/x.pdf. "~name/x.pdf" is not expanded, and
  // without HOME the tilde stays a literal character.
  if (path.starts_with("~/") || path == "~") {
    if (const char* home = std::getenv("HOME")) path = home + path.substr(1);
  }
  return ::access(path.c_str(), R_OK) == 0 ? "readable" : "not readable";
}

}  // namespace

std::string cliVersion() {
  const std::string version = ZYV_VERSION;
  return version.empty() ? "unknown" : version;
}

void printDiagnostics(const std::optional<std::string>& executable, const std::optional<std::string>& input,
                      const std::optional<std::string>& output, bool screenshot, bool silent, std::ostream& out) {
  const std::string rule(34, '-');
  std::error_code error;
  // The error_code overload does not throw when the folder has been removed; the path is then
  // empty and its line blank.
  const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
  out << "ZyvOCR CLI Diagnostic Report\n";
  out << rule << '\n';
  out << "Executable path: " << executable.value_or("zyvocr") << '\n';
  out << "Working directory: " << workingDirectory.string() << '\n';
  out << "Native CLI: self-contained\n";
  out << "Version: " << cliVersion() << '\n';
  out << "Store build (stdin and stdout only): " << (cliIsMacAppStoreBuild() ? "true" : "false") << '\n';
  out << "Input access: " << inputAccess(input) << '\n';
  out << rule << '\n';
  out << "Source: " << (screenshot ? "screenshot" : "file") << '\n';
  out << "Input: " << input.value_or("none") << '\n';
  out << "Output: " << output.value_or("none") << '\n';
  // The run passes a flag here that an output of "-" sets as well as --silent.
  out << "Silent: " << (silent ? "true" : "false") << '\n';
}

}  // namespace zyvocr
