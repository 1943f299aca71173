#include "ZyvOCRHelper/cli/diagnostics_report.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "ZyvOCRHelper/cli/app_settings.h"

namespace zyvocr {

namespace {

// Readable only by programs the user has given Full Disk Access.
constexpr const char* kFullDiskAccessProbe = "/Library/Application Support/com.apple.TCC";

bool canListFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
  }
  return !error;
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
  const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
  out << "Full Disk Access Diagnostic Report\n";
  out << rule << '\n';
  out << "Executable path: " << executable.value_or("zyvocr") << '\n';
  out << "Working directory: " << workingDirectory.string() << '\n';
  out << "Native CLI: self-contained\n";
  out << "Version: " << cliVersion() << '\n';
  out << "Mac App Store: " << (cliIsMacAppStoreBuild() ? "true" : "false") << '\n';
  out << "Full Disk Access: " << (canListFolder(kFullDiskAccessProbe) ? "Granted" : "Not granted") << '\n';
  out << rule << '\n';
  out << "Source: " << (screenshot ? "screenshot" : "file") << '\n';
  out << "Input: " << input.value_or("none") << '\n';
  out << "Output: " << output.value_or("none") << '\n';
  out << "Silent: " << (silent ? "true" : "false") << '\n';
}

}  // namespace zyvocr
