#include "base/uuid/uuid.h"

#include <regex>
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
  const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string text = randomUUIDString();
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace zyvocr::base::uuid
