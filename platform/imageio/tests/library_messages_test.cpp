#include "platform/imageio/library_messages.h"

#include <glib.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/imageio/image_source.h"
#include "platform/imageio/testing/image_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr::platform::imageio {
namespace {

std::mutex gLock;
std::vector<std::string> gReceived;

void record(std::string_view domain, std::string_view level, std::string_view message) {
  const std::lock_guard guard(gLock);
  gReceived.push_back(std::string(domain) + "|" + std::string(level) + "|" + std::string(message));
}

// Standard error carries the helper's one error line: GLib messages, structured or not, from
// libvips or GLib itself, go to the sink instead, and info chatter goes nowhere.
TEST(LibraryMessages, GLibLogGoesToTheSinkNotStandardError) {
  // Starting the decoder routes the log (a tiny decode does it the way the helper does).
  const auto source = ImageSource::fromBytes(testing::pngBytes(testing::markBitmap(8, 8)));
  ASSERT_TRUE(source.createThumbnail(8));
  setLibraryMessageSink(record);

  zyvocr::testing::ScratchDir dir;
  const auto capture = dir / "stderr.txt";
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  std::FILE* file = std::fopen(capture.c_str(), "w");
  ASSERT_NE(file, nullptr);
  ::dup2(::fileno(file), STDERR_FILENO);
  g_log("VIPS", G_LOG_LEVEL_WARNING, "unable to load %s", "vips-magick.so");
  g_log("GLib-GObject", G_LOG_LEVEL_CRITICAL, "g_object_unref: assertion failed");
  g_log_structured("VIPS", G_LOG_LEVEL_WARNING, "MESSAGE", "error in tile %d x %d", 0, 24);
  g_log("VIPS", G_LOG_LEVEL_INFO, "selected loader");
  g_log("VIPS", G_LOG_LEVEL_MESSAGE, "plain message");
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::fclose(file);
  setLibraryMessageSink(nullptr);

  EXPECT_EQ(zyvocr::testing::readFile(capture), "");
  const std::lock_guard guard(gLock);
  EXPECT_EQ(gReceived, (std::vector<std::string>{"VIPS|warning|unable to load vips-magick.so",
                                                 "GLib-GObject|critical|g_object_unref: assertion failed",
                                                 "VIPS|warning|error in tile 0 x 24", "VIPS|message|plain message"}));
}

}  // namespace
}  // namespace zyvocr::platform::imageio
