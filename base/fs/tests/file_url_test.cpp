/*
 * Checks the conversion between paths and file URLs in both directions: encoding followed by
 * decoding, then the accepted spellings and the malformed URLs that must give no path.
 */
#include "base/fs/file_url.h"

#include <gtest/gtest.h>

namespace zyvocr::base::fs {
namespace {

TEST(FileURL, PathsSurviveTheRoundTrip) {
  struct Case {
    std::string path;
    bool isDirectory;
    std::string url;
  };
  const Case cases[] = {
      {"/tmp/a b/100% #1?.pdf", false, "file:///tmp/a%20b/100%25%20%231%3F.pdf"},
      {"/home/zoë/Übersicht 日本.pdf", false, "file:///home/zo%C3%AB/%C3%9Cbersicht%20%E6%97%A5%E6%9C%AC.pdf"},
      {"/spool/zyvocr-export-spool-1", true, "file:///spool/zyvocr-export-spool-1/"},
      {"/a/(x)+y=z;@:~!$&',*.pdf", false, "file:///a/(x)+y=z;@:~!$&',*.pdf"},
      {"/", true, "file:///"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileURLString(c.path, c.isDirectory), c.url);
    // A folder's URL ends in a slash and the slash comes back with the path, so it is added to the
    // expected text; "/" already has it.
    EXPECT_EQ(pathFromFileURL(c.url), c.isDirectory && c.path != "/" ? c.path + "/" : c.path);
  }
}

TEST(FileURL, OnlyWellFormedFileURLsNameAPath) {
  EXPECT_EQ(pathFromFileURL("FILE://localhost/a%2fb"), "/a/b");
  // The literal is split because "\xACb" would read the b as one more hex digit.
  EXPECT_EQ(pathFromFileURL("file:///a%e2%82%acb"), "/a\xE2\x82\xAC" "b");
  for (const char* url : {"", "file:/a", "http:///a", "file://host/a", "file://a", "file:///a%2", "file:///a%zz",
                          "file:///a%00b", "file:///a?b", "file:///a#b", "/a/b"}) {
    EXPECT_EQ(pathFromFileURL(url), std::nullopt) << url;
  }
}

}  // namespace
}  // namespace zyvocr::base::fs
