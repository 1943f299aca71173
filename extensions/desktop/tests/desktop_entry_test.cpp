// Guards the file-manager files of the file actions: the actions appear as actions on files of
// their types (a Dolphin service menu, a Nautilus script, a Thunar custom action), and the plain
// desktop entry, which desktop-file-validate accepts as written, never becomes the default
// opener of a file type, as xdg-mime answers under a private data folder.
#include "extensions/desktop/desktop_entry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/process/process.h"
#include "extensions/Grabber/grabber.h"
#include "extensions/Penwright/penwright.h"
#include "extensions/Stratum/stratum.h"
#include "tests/support/testdata.h"

namespace zyvocr::desktop {
namespace {

using namespace std::chrono_literals;
using Types = std::vector<std::string>;

const std::string kImageTypes =
    "image/png;image/jpeg;image/gif;image/bmp;image/tiff;image/webp;image/jp2;image/heic;image/heif;";

std::vector<BundleInfo> actions() { return {grabber::bundleInfo(), penwright::bundleInfo(), stratum::bundleInfo()}; }

TEST(DesktopEntry, MediaTypesOfTypeIdentifiers) {
  EXPECT_EQ(mimeTypes("com.adobe.pdf"), Types{"application/pdf"});
  EXPECT_EQ(mimeTypes("public.plain-text"), Types{"text/plain"});
  EXPECT_EQ(mimeTypes("public.jpeg-2000"), Types{"image/jp2"});
  EXPECT_EQ(mimeTypes("public.image"), (Types{"image/png", "image/jpeg", "image/gif", "image/bmp", "image/tiff",
                                              "image/webp", "image/jp2", "image/heic", "image/heif"}));
  EXPECT_EQ(mimeTypes("public.svg-image"), Types{});
}

// Each action's files: the entry hidden and without media types (accepted by
// desktop-file-validate without warnings or hints), the service menu and the Thunar action with
// the types of the rule, the script running the program with the selected files.
TEST(DesktopEntry, EveryActionIsAFileManagerAction) {
  const struct {
    BundleInfo info;
    std::string name;
    std::string program;
    std::string mimeTypes;
    bool oneFile;
    bool text;
  } cases[] = {
      {grabber::bundleInfo(), "Copy Text To Clipboard", "Grabber", "application/pdf;" + kImageTypes + "text/plain;", true,
       true},
      {penwright::bundleInfo(), "Penwright", "Penwright", "application/pdf;" + kImageTypes, false, false},
      {stratum::bundleInfo(), "Stratum", "Stratum", "application/pdf;" + kImageTypes, false, false},
  };
  const testing::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktopEntryFileName(c.info), "Maelis-Vantor.ZyvOCR." + c.program + ".desktop");
    const std::string entry = desktopEntry(c.info);
    EXPECT_EQ(entry, "[Desktop Entry]\nType=Application\nVersion=1.4\nName=" + c.name + "\nExec=" + c.program +
                         " %F\nNoDisplay=true\nTerminal=false\n");
    const auto file = dir / desktopEntryFileName(c.info);
    testing::writeFile(file, entry);
    const auto result = base::process::executeAndWait({"desktop-file-validate", file.string()}, std::nullopt, 30s);
    EXPECT_TRUE(result.status.success()) << result.status.describe() << "\n" << result.stdoutBytes << result.stderrBytes;
    EXPECT_EQ(result.stdoutBytes + result.stderrBytes, "");  // no warnings or hints either

    EXPECT_EQ(dolphinServiceMenu(c.info), "[Desktop Entry]\nType=Service\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                                          "MimeType=" + c.mimeTypes + "\n" +
                                              (c.oneFile ? "X-KDE-MaxNumberOfUrls=1\n" : "") +
                                              "Actions=run;\n\n[Desktop Action run]\nName=" + c.name +
                                              "\nExec=" + c.program + " %F\n");
    EXPECT_EQ(nautilusScript(c.info), "#!/bin/sh\n# " + c.name +
                                          ": Nautilus passes the selected files as the arguments.\nexec " + c.program +
                                          " \"$@\"\n");
    const std::string uca = thunarAction(c.info);
    EXPECT_NE(uca.find("<name>" + c.name + "</name>"), std::string::npos) << uca;
    EXPECT_NE(uca.find("<command>" + c.program + " %F</command>"), std::string::npos) << uca;
    EXPECT_NE(uca.find("<patterns>*.pdf;*.PDF;*.png;*.PNG;*.jpg;*.JPG;*.jpeg;*.JPEG;"), std::string::npos) << uca;
    EXPECT_EQ(uca.find("*.txt;") != std::string::npos, c.text) << uca;
    EXPECT_EQ(uca.find("<text-files/>") != std::string::npos, c.text) << uca;
  }
}

// Installed into a private data folder beside a probe entry that lists PDFs and plain text, the
// actions' files never make an action the default for a file type: the probe stays the answer.
// The file-manager files list the types the actions are offered for.
TEST(DesktopEntry, NoActionBecomesTheDefaultOpener) {
  const testing::ScratchDir home;
  const auto data = home / "data";
  std::filesystem::create_directories(data / "applications");
  std::filesystem::create_directories(data / "kio" / "servicemenus");
  std::filesystem::create_directories(home / "empty");
  for (const auto& info : actions()) {
    testing::writeFile(data / "applications" / desktopEntryFileName(info), desktopEntry(info));
    testing::writeFile(data / "kio" / "servicemenus" / desktopEntryFileName(info), dolphinServiceMenu(info));
  }
  testing::writeFile(data / "applications" / "probe.desktop",
                     "[Desktop Entry]\nType=Application\nName=Probe\nExec=probe %F\nMimeType=application/pdf;text/plain;\n");
  ASSERT_TRUE(base::process::executeAndWait({"update-desktop-database", (data / "applications").string()},
                                            std::nullopt, 30s)
                  .status.success());

  const auto query = [&](const std::string& type) {
    base::process::SpawnOptions options;
    options.argv = {"xdg-mime", "query", "default", type};
    options.environment = {{"HOME", home.path().string()},
                           {"XDG_DATA_HOME", data.string()},
                           {"XDG_DATA_DIRS", (home / "empty").string()},
                           {"XDG_CONFIG_HOME", (home / "config").string()},
                           {"XDG_CONFIG_DIRS", (home / "empty").string()},
                           {"XDG_CURRENT_DESKTOP", std::nullopt},
                           {"DESKTOP_SESSION", std::nullopt},
                           {"KDE_FULL_SESSION", std::nullopt},
                           {"GNOME_DESKTOP_SESSION_ID", std::nullopt}};
    base::process::WaitOptions wait;
    wait.timeout = 30s;
    return base::process::run(options, wait).stdoutBytes;
  };
  EXPECT_EQ(query("application/pdf"), "probe.desktop\n");
  EXPECT_EQ(query("text/plain"), "probe.desktop\n");
  EXPECT_EQ(query("image/png"), "");

  for (const auto& info : actions()) {
    const std::string menu = dolphinServiceMenu(info);
    EXPECT_NE(menu.find("application/pdf;"), std::string::npos) << menu;
    EXPECT_NE(menu.find("image/png;"), std::string::npos) << menu;
  }
}

}  // namespace
}  // namespace zyvocr::desktop
