/*
 * Checks binding and once-per-process loading of entry point tables against the real zlib. Each
 * table type owns its own once flag and stored result, so every load scenario has a separate
 * struct, even where the function lists are identical. Start callbacks count their runs, which
 * shows whether a load got as far as starting the library. Calling the binder directly leaves the
 * stored results alone, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "base/library/entry_points.h"

// Declared only, so that a table can name an entry point no library has.
extern "C" int zyvocrNoSuchEntryPoint(void);

namespace zyvocr::base::library {
namespace {

#define ZLIB_ENTRY_POINTS(X) X(zlibVersion) X(crc32)
struct ZlibApi {
  ZYV_ENTRY_POINT_TABLE(ZLIB_ENTRY_POINTS)
};
#define INCOMPLETE_ENTRY_POINTS(X) X(zlibVersion) X(zyvocrNoSuchEntryPoint) X(crc32)
struct IncompleteApi {
  ZYV_ENTRY_POINT_TABLE(INCOMPLETE_ENTRY_POINTS)
};
struct MissingLibraryApi {
  ZYV_ENTRY_POINT_TABLE(ZLIB_ENTRY_POINTS)
};
struct FailingStartApi {
  ZYV_ENTRY_POINT_TABLE(ZLIB_ENTRY_POINTS)
};

TEST(EntryPoints, BindsEveryEntryPointAndLoadsOncePerTable) {
  int starts = 0;
  // Runs after binding, so it can already call through the table; adler32 stands for an extra
  // looked up outside the list.
  auto start = [&](const RuntimeLibrary& library, ZlibApi& api) {
    ++starts;
    uLong (*adler)(uLong, const Bytef*, uInt) = nullptr;
    return library.resolve(adler, "adler32") && api.zlibVersion()[0] == '1';
  };
  const ZlibApi* first = loadEntryPointsOnce<ZlibApi>("libz.so.1", start);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->crc32(0, reinterpret_cast<const Bytef*>("a"), 1), 0xe8b7be43u);
  EXPECT_EQ(loadEntryPointsOnce<ZlibApi>("libz.so.1", start), first);
  EXPECT_EQ(starts, 1);

  // The binder alone reports a missing entry point and binds the others.
  const auto zlib = RuntimeLibrary::open("libz.so.1");
  ASSERT_TRUE(zlib);
  IncompleteApi incomplete;
  // crc32 is listed after the absent function, so finding it bound below proves that the walk
  // continues past a failure.
  EXPECT_FALSE(bindEntryPoints(*zlib, incomplete));
  EXPECT_NE(incomplete.zlibVersion, nullptr);
  EXPECT_EQ(incomplete.zyvocrNoSuchEntryPoint, nullptr);
  EXPECT_NE(incomplete.crc32, nullptr);
}

TEST(EntryPoints, NothingWhenTheLibraryIsMissingIncompleteOrDoesNotStart) {
  int starts = 0;
  auto counting = [&](const RuntimeLibrary&, auto&) {
    ++starts;
    return true;
  };
  EXPECT_EQ(loadEntryPointsOnce<MissingLibraryApi>("libzyvocr-no-such-library.so.1", counting), nullptr);
  EXPECT_EQ(loadEntryPointsOnce<IncompleteApi>("libz.so.1", counting), nullptr);
  // Neither a failed open nor an incomplete table may reach the start callback.
  EXPECT_EQ(starts, 0);
  // A failed load is not retried.
  EXPECT_EQ(loadEntryPointsOnce<IncompleteApi>("libz.so.1", counting), nullptr);
  EXPECT_EQ(loadEntryPointsOnce<FailingStartApi>("libz.so.1", [](const RuntimeLibrary&, FailingStartApi&) { return false; }),
            nullptr);
}

}  // namespace
}  // namespace zyvocr::base::library
