// zyv-desktop-entry ACTION OUTPUT-FOLDER: writes the desktop entry of a file action ("Grabber",
// "Penwright" or "Stratum") into the folder, named after the action's bundle identifier; prints the
// file's path.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "base/fs/files.h"
#include "extensions/Grabber/grabber.h"
#include "extensions/Penwright/penwright.h"
#include "extensions/Stratum/stratum.h"
#include "extensions/desktop/desktop_entry.h"

namespace {

std::optional<zyvocr::BundleInfo> actionInfo(const std::string& action) {
  if (action == "Grabber") return zyvocr::grabber::bundleInfo();
  if (action == "Penwright") return zyvocr::penwright::bundleInfo();
  if (action == "Stratum") return zyvocr::stratum::bundleInfo();
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zyvocr;
  const auto info = argc == 3 ? actionInfo(argv[1]) : std::nullopt;
  if (!info) {
    std::fputs("usage: zyv-desktop-entry Grabber|Penwright|Stratum OUTPUT-FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path file = std::filesystem::path(argv[2]) / desktop::desktopEntryFileName(*info);
  try {
    base::fs::writeFileAtomically(file, desktop::desktopEntry(*info), 0644);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("%s\n", file.c_str());
  return 0;
}
