// zyv-desktop-entry ACTION OUTPUT-FOLDER: writes the file-manager files of a file action
// ("Grabber", "Penwright" or "Stratum") under the folder, laid out as under share/:
// applications/<id>.desktop, kio/servicemenus/<id>.desktop, nautilus/scripts/<display name> and
// thunar/<id>.uca.xml; prints each file's path.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fs/files.h"
#include "extensions/Grabber/grabber.h"
#include "extensions/Penwright/penwright.h"
#include "extensions/Stratum/stratum.h"
#include "extensions/desktop/desktop_entry.h"

namespace {

// Names are matched exactly, including case; anything else gives no value, which main answers with
// the usage text.
std::optional<zyvocr::BundleInfo> actionInfo(const std::string& action) {
  if (action == "Grabber") return zyvocr::grabber::bundleInfo();
  if (action == "Penwright") return zyvocr::penwright::bundleInfo();
  if (action == "Stratum") return zyvocr::stratum::bundleInfo();
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zyvocr;
  namespace fs = std::filesystem;
  // The argument count is tested first, so argv[1] is read only when it exists.
  const auto info = argc == 3 ? actionInfo(argv[1]) : std::nullopt;
  if (!info) {
    std::fputs("usage: zyv-desktop-entry Grabber|Penwright|Stratum OUTPUT-FOLDER\n", stderr);
    return 2;
  }
  const fs::path out(argv[2]);
  // All four texts are built before the first is written. The Nautilus script alone gets 0755,
  // since it is started as a program; the others are only read.
  const struct {
    fs::path file;
    std::string text;
    mode_t mode;
  } files[] = {
      {out / "applications" / desktop::desktopEntryFileName(*info), desktop::desktopEntry(*info), 0644},
      {out / "kio" / "servicemenus" / desktop::desktopEntryFileName(*info), desktop::dolphinServiceMenu(*info), 0644},
      {out / "nautilus" / "scripts" / info->bundleDisplayName, desktop::nautilusScript(*info), 0755},
      {out / "thunar" / (info->bundleIdentifier + ".uca.xml"), desktop::thunarAction(*info), 0644},
  };
  try {
    for (const auto& f : files) {
      // Folders that already exist are fine here, so the tool can run again, or for several
      // actions, over the same output folder.
      fs::create_directories(f.file.parent_path());
      base::fs::writeFileAtomically(f.file, f.text, f.mode);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  // Paths are printed only after all four files are written: a failure lists none, though files
  // written before it stay in place.
  for (const auto& f : files) std::printf("%s\n", f.file.c_str());
  return 0;
}
