/*
 * Checks the text layout against fixed bytes, then the shape and distinctness of random UUIDs,
 * whose digits can't be predicted.
 */
#include "base/uuid/uuid.h"

#include <set>

#include <gtest/gtest.h>

namespace zyvocr::base::uuid {
namespace {

TEST(Uuid, FormatsBytesAsUpperCaseGroups) {
  Bytes bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
              0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  EXPECT_EQ(format(bytes), "00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST(Uuid, RandomIsVersion4UpperCaseAndDistinct) {
  auto hasShape = [](const std::string& text) {
    // Offset 14 is the high digit of byte 6 (12 digits and 2 dashes before it), the version;
    // offset 19 is that of byte 8, where variant bits 10xx allow only 8, 9, A or B.
    if (text.size() != 36 || text[14] != '4' || std::string("89AB").find(text[19]) == std::string::npos) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      const char c = text[i];
      if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string text = randomUUIDString();
    EXPECT_TRUE(hasShape(text)) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace zyvocr::base::uuid
