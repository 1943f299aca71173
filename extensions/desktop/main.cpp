// zyv-desktop-entry ACTION OUTPUT-FOLDER: writes the desktop entry of a file action ("Grabber")
// into the folder, named after the action's bundle identifier; prints the file's path.
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/fs/files.h"
#include "extensions/Grabber/grabber.h"
#include "extensions/desktop/desktop_entry.h"

int main(int argc, char** argv) {
  using namespace zyvocr;
  if (argc != 3 || std::string(argv[1]) != "Grabber") {
    std::fputs("usage: zyv-desktop-entry Grabber OUTPUT-FOLDER\n", stderr);
    return 2;
  }
  const BundleInfo info = grabber::bundleInfo();
  const std::filesystem::path file = std::filesystem::path(argv[2]) / desktop::desktopEntryFileName(info);
  try {
    base::fs::writeFileAtomically(file, desktop::desktopEntry(info), 0644);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("%s\n", file.c_str());
  return 0;
}
