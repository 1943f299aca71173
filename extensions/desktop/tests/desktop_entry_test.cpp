// Guards the desktop entries of the file actions: their names, their commands and the media types
// of their activation rules, and that desktop-file-validate accepts each entry as written.
#include "extensions/desktop/desktop_entry.h"

#include <gtest/gtest.h>

#include "base/process/process.h"
#include "extensions/Grabber/grabber.h"
#include "extensions/Penwright/penwright.h"
#include "extensions/Stratum/stratum.h"
#include "tests/support/testdata.h"

namespace zyvocr::desktop {
namespace {

TEST(DesktopEntry, MediaTypesOfTypeIdentifiers) {
  using Types = std::vector<std::string>;
  EXPECT_EQ(mimeTypes("com.adobe.pdf"), Types{"application/pdf"});
  EXPECT_EQ(mimeTypes("public.plain-text"), Types{"text/plain"});
  EXPECT_EQ(mimeTypes("public.jpeg-2000"), Types{"image/jp2"});
  EXPECT_EQ(mimeTypes("public.image"), (Types{"image/png", "image/jpeg", "image/gif", "image/bmp", "image/tiff",
                                              "image/webp", "image/jp2", "image/heic", "image/heif"}));
  EXPECT_EQ(mimeTypes("public.svg-image"), Types{});
}

// Every action's entry: its name, its command and the media types of its rule, accepted by
// desktop-file-validate without warnings or hints.
TEST(DesktopEntry, EveryActionValidates) {
  const std::string imageTypes =
      "image/png;image/jpeg;image/gif;image/bmp;image/tiff;image/webp;image/jp2;image/heic;image/heif;";
  const struct {
    BundleInfo info;
    std::string fileName;
    std::string name;
    std::string exec;
    std::string mimeTypes;
  } cases[] = {
      {grabber::bundleInfo(), "Maelis-Vantor.ZyvOCR.Grabber.desktop", "Copy Text To Clipboard", "Grabber",
       "application/pdf;" + imageTypes + "text/plain;"},
      {penwright::bundleInfo(), "Maelis-Vantor.ZyvOCR.Penwright.desktop", "Penwright", "Penwright",
       "application/pdf;" + imageTypes},
      {stratum::bundleInfo(), "Maelis-Vantor.ZyvOCR.Stratum.desktop", "Stratum", "Stratum",
       "application/pdf;" + imageTypes},
  };
  const testing::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktopEntryFileName(c.info), c.fileName);
    const std::string entry = desktopEntry(c.info);
    EXPECT_EQ(entry, "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Version=1.4\n"
                     "Name=" + c.name + "\n"
                     "Exec=" + c.exec + " %F\n"
                     "MimeType=" + c.mimeTypes + "\n"
                     "NoDisplay=true\n"
                     "Terminal=false\n");
    const auto file = dir / desktopEntryFileName(c.info);
    testing::writeFile(file, entry);
    const auto result = base::process::executeAndWait({"desktop-file-validate", file.string()}, std::nullopt,
                                                      std::chrono::seconds(30));
    EXPECT_TRUE(result.status.success()) << result.status.describe() << "\n" << result.stdoutBytes << result.stderrBytes;
    EXPECT_EQ(result.stdoutBytes + result.stderrBytes, "");  // no warnings or hints either
  }
}

}  // namespace
}  // namespace zyvocr::desktop
