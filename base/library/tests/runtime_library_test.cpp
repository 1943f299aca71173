#include <gtest/gtest.h>

#include <cstddef>

#include "base/library/runtime_library.h"

namespace zyvocr::base::library {
namespace {

TEST(RuntimeLibrary, OpensByNameAndResolvesOnlyWhatIsThere) {
  EXPECT_FALSE(RuntimeLibrary::open("libzyvocr-no-such-library.so.1"));

  const auto zlib = RuntimeLibrary::open("libz.so.1");
  ASSERT_TRUE(zlib);
  const char* (*version)() = nullptr;
  ASSERT_TRUE(zlib->resolve(version, "zlibVersion"));
  EXPECT_EQ(version()[0], '1');

  std::size_t (*missing)(const char*) = reinterpret_cast<std::size_t (*)(const char*)>(1);
  EXPECT_FALSE(zlib->resolve(missing, "zyvocrNoSuchFunction"));
  EXPECT_EQ(missing, nullptr);
}

}  // namespace
}  // namespace zyvocr::base::library
