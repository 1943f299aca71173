// Guards the desktop entry of Copy Text To Clipboard: its name, its command and the media types
// of its activation rule, and that desktop-file-validate accepts the entry as written.
#include "extensions/desktop/desktop_entry.h"

#include <gtest/gtest.h>

#include "base/process/process.h"
#include "extensions/Grabber/grabber.h"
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

TEST(DesktopEntry, CopyTextToClipboardValidates) {
  const auto info = grabber::bundleInfo();
  EXPECT_EQ(desktopEntryFileName(info), "Maelis-Vantor.ZyvOCR.Grabber.desktop");
  const std::string entry = desktopEntry(info);
  EXPECT_EQ(entry,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.4\n"
            "Name=Copy Text To Clipboard\n"
            "Exec=Grabber %F\n"
            "MimeType=application/pdf;image/png;image/jpeg;image/gif;image/bmp;image/tiff;image/webp;image/jp2;"
            "image/heic;image/heif;text/plain;\n"
            "NoDisplay=true\n"
            "Terminal=false\n");

  const testing::ScratchDir dir;
  const auto file = dir / desktopEntryFileName(info);
  testing::writeFile(file, entry);
  const auto result = base::process::executeAndWait({"desktop-file-validate", file.string()}, std::nullopt,
                                                    std::chrono::seconds(30));
  EXPECT_TRUE(result.status.success()) << result.status.describe() << "\n" << result.stdoutBytes << result.stderrBytes;
  EXPECT_EQ(result.stdoutBytes + result.stderrBytes, "");  // no warnings or hints either
}

}  // namespace
}  // namespace zyvocr::desktop
