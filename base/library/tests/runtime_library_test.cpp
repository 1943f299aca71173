/*
 * Exercises the library wrapper against the system's zlib and against names that do not exist,
 * checking both the results and the failure messages.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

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

  // Starts out non-null, so the check below proves that a failed resolve clears the pointer and
  // does not just leave it alone.
  std::size_t (*missing)(const char*) = reinterpret_cast<std::size_t (*)(const char*)>(1);
  EXPECT_FALSE(zlib->resolve(missing, "zyvocrNoSuchFunction"));
  EXPECT_EQ(missing, nullptr);
}

TEST(RuntimeLibrary, FailuresCarryTheLoadersReason) {
  std::string reason;
  // The test looks only for the library's name in the reason, because the loader's wording varies
  // between systems.
  EXPECT_FALSE(RuntimeLibrary::open("libzyvocr-no-such-library.so.1", RuntimeLibrary::Binding::lazy, &reason));
  EXPECT_NE(reason.find("libzyvocr-no-such-library.so.1"), std::string::npos) << reason;

  auto zlib = RuntimeLibrary::open("libz.so.1", RuntimeLibrary::Binding::lazy);
  ASSERT_TRUE(zlib);
  int (*missing)() = nullptr;
  EXPECT_FALSE(zlib->resolve(missing, "zyvocrNoSuchFunction", &reason));
  EXPECT_NE(reason.find("zyvocrNoSuchFunction"), std::string::npos) << reason;
  zlib->close();
}

}  // namespace
}  // namespace zyvocr::base::library
