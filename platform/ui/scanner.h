// SANE scanners through scanimage (ZYV_DEVICE_IMPORT_TOOL names a program that takes the same
// arguments): the devices in reach, and one page scanned into a PNG that outlives the helper.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyvocr::platform::ui {

// A scan that failed; what() is the sentence shown to the user.
class ScannerError : public std::runtime_error {
 public:
  explicit ScannerError(const std::string& message) : std::runtime_error(message) {}
};

struct ScannerConfiguration {
  std::string program = "scanimage";
  // The device to use; absent: the first one listed.
  std::optional<std::string> device;
  // Looking for devices probes every backend, network ones included.
  std::chrono::milliseconds listTimeout{std::chrono::seconds(60)};
  std::chrono::milliseconds scanTimeout{std::chrono::minutes(10)};

  // From ZYV_DEVICE_IMPORT_TOOL and ZYV_SCANNER_DEVICE (each when not empty).
  static ScannerConfiguration fromEnvironment();
};

// The SANE device names in reach, in scanimage's order. Empty when scanimage is not installed or
// finds no device. Throws ScannerError when the search fails or takes longer than its time-out.
std::vector<std::string> listScanners(const ScannerConfiguration& configuration);

// Scans one page from the device into a new PNG "zyvocr-<UUID>-scan.png" in the temporary folder
// and returns its path; the file stays. Nothing is left behind when it throws ScannerError (the
// tool failed, ran past its time-out, or delivered no readable image) or
// base::process::SpawnError (the tool cannot be started).
std::filesystem::path scanPage(const ScannerConfiguration& configuration, const std::string& device);

}  // namespace zyvocr::platform::ui
