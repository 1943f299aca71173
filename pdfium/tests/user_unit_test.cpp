/*
 * Checks the search for page units at three levels: scan_user_units on bytes in memory,
 * parse_number_at on single numbers, and the yes-or-no pre-checks on open files and on bytes. The
 * scan and number tests run tables in which an empty expectation means the input must be refused.
 * The file tests write large fillers into a scratch directory to place markers across a 256 KiB
 * boundary, then open the files through two small helpers that own the descriptor during the call.
 */
#include "pdfium/user_unit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>

#include "base/fs/fd.h"
#include "tests/support/testdata.h"

namespace quorrel::pdfium::user_unit {
namespace {

// Supplies the "4 0 obj" and "endobj" around the entries. Cases about a missing header or a second
// object write their bytes out by hand instead.
std::string pageObject(const std::string& entries) { return "4 0 obj\n<< /Type /Page " + entries + " >>\nendobj\n"; }

TEST(UserUnitScan, FindsEachUsableUnitWithItsObjectsMediaBox) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<UserUnitBox> expected;
  };
  // Sizes are corner differences in unscaled units: [-10 -20 90.5 .5] gives 90.5 + 10 = 100.5 wide
  // and 0.5 + 20 = 20.5 high, and the unit 4 is reported beside them, not multiplied in. A unit
  // must be above 1, with 75000 still accepted.
  const std::vector<Case> cases = {
      {"unit and box", pageObject("/UserUnit 2 /MediaBox [0 0 612 792]"), UserUnitBox{612, 792, 2}},
      {"box before the unit, reversed corners", pageObject("/MediaBox [612 792 0 0]/UserUnit 3.5"),
       UserUnitBox{612, 792, 3.5F}},
      {"line breaks and signs", pageObject("/UserUnit\n+4 /MediaBox\r\n[ -10 -20\n 90.5 .5 ]"),
       UserUnitBox{100.5F, 20.5F, 4}},
      {"largest unit", pageObject("/UserUnit 75000 /MediaBox [0 0 10 10]"), UserUnitBox{10, 10, 75000}},
      {"unit 1", pageObject("/UserUnit 1 /MediaBox [0 0 612 792]"), std::nullopt},
      {"unit below 1", pageObject("/UserUnit 0.5 /MediaBox [0 0 612 792]"), std::nullopt},
      {"unit too large", pageObject("/UserUnit 80000 /MediaBox [0 0 612 792]"), std::nullopt},
      {"a longer key", pageObject("/UserUnitX 2 /MediaBox [0 0 612 792]"), std::nullopt},
      {"indirect box", pageObject("/UserUnit 2 /MediaBox 7 0 R"), std::nullopt},
      {"no box", pageObject("/UserUnit 2"), std::nullopt},
      {"zero width", pageObject("/UserUnit 2 /MediaBox [0 0 0 792]"), std::nullopt},
      {"three numbers", pageObject("/UserUnit 2 /MediaBox [0 0 612]"), std::nullopt},
      {"outside any object", "<< /UserUnit 2 /MediaBox [0 0 612 792] >>\nendobj\n", std::nullopt},
      {"box in the next object", "4 0 obj\n<< /UserUnit 2 >>\nendobj\n5 0 obj\n<< /MediaBox [0 0 1 1] >>\nendobj\n",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto boxes = scan_user_units(c.bytes);
    if (!c.expected) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    // Leaves the test at once on a wrong count, so boxes[0] below is not read from an empty
    // vector.
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_FLOAT_EQ(boxes[0].width, c.expected->width);
    EXPECT_FLOAT_EQ(boxes[0].height, c.expected->height);
    EXPECT_FLOAT_EQ(boxes[0].unit, c.expected->unit);
  }
}

TEST(UserUnitScan, KeepsFileOrderAndStopsAtTheEnd) {
  // The bytes end right after a last key with no value, so the scan has to stop there and still
  // keep the two boxes found before it.
  const std::string bytes = "4 0 obj\n<< /UserUnit 2 /MediaBox [0 0 100 100] >>\nendobj\n"
                            "5 0 obj\n<< /UserUnit 3 /MediaBox [0 0 100 100] >>\nendobj\n/UserUnit";
  const auto boxes = scan_user_units(bytes);
  ASSERT_EQ(boxes.size(), 2U);
  EXPECT_EQ(boxes[0].unit, 2);
  EXPECT_EQ(boxes[1].unit, 3);
  EXPECT_TRUE(scan_user_units("/UserUni").empty());
}

TEST(UserUnitScan, ParsesNumbersAsPdfWritesThem) {
  struct Case {
    std::string bytes;
    // Where reading must stop: "12345" with limit 2 gives 12. The 99 lies past the end of its
    // strings, so the parser must also stop at the real size.
    std::size_t limit;
    std::optional<double> expected;
  };
  // "1.2.3" is refused whole rather than read as 1.2. The explicit length 3 keeps the leading NUL
  // in the string, and NUL counts as white space in PDF.
  const std::vector<Case> cases = {
      {"  -1.5 ", 99, -1.5}, {"+.5", 99, 0.5},       {"5.", 99, 5.0},         {std::string("\0\t7", 3), 99, 7.0},
      {"1.2.3", 99, std::nullopt}, {"abc", 99, std::nullopt}, {"-", 99, std::nullopt}, {"12345", 2, 12.0},
      {"   ", 99, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Exact comparison works because the expected values, such as -1.5 and 0.5, have exact binary
    // forms.
    EXPECT_EQ(parse_number_at(c.bytes, c.limit, 0), c.expected);
  }
}

// The scans read an open file: `path` opened for them (a missing file gives no descriptor).
bool mentions(const std::filesystem::path& path) {
  const zyvocr::base::fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return file_mentions_user_unit(fd.get());
}
bool mayHold(const std::filesystem::path& path) {
  const zyvocr::base::fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return file_may_hold_user_unit(fd.get());
}

TEST(UserUnitScan, PreCheckFindsAMarkerSplitAcrossReads) {
  zyvocr::testing::ScratchDir scratch;
  // Has to match the size of the reader's blocks. With it, "/UserUnit" starts 4 bytes before the
  // boundary, leaving "/Use" in one read and "rUnit" in the next; another size would no longer
  // test the seam.
  const std::size_t chunk = 256 * 1024;
  zyvocr::testing::writeFile(scratch / "split.pdf", std::string(chunk - 4, 'x') + "/UserUnit 2");
  zyvocr::testing::writeFile(scratch / "none.pdf", std::string(chunk * 2 + 5, 'x') + "/UserUni");
  EXPECT_TRUE(mentions(scratch / "split.pdf"));
  EXPECT_FALSE(mentions(scratch / "none.pdf"));
  EXPECT_FALSE(mentions(scratch / "missing.pdf"));
}

// A page can hide its /UserUnit only in an object stream, so either marker means "maybe".
TEST(UserUnitScan, MayHoldAUserUnitOnlyWithTheKeyOrAnObjectStream) {
  zyvocr::testing::ScratchDir scratch;
  const std::size_t chunk = 256 * 1024;
  // Three bytes before the boundary, so "/Ob" ends one block and "jStm" begins the next.
  const std::string objectStream = std::string(chunk - 3, 'x') + "/ObjStm";
  // Both markers lack their last letter, so a match on a prefix would show up as a wrong "maybe".
  const std::string plain = std::string(chunk * 2, 'x') + "/UserUni /ObjSt";
  zyvocr::testing::writeFile(scratch / "stream.pdf", objectStream);
  zyvocr::testing::writeFile(scratch / "unit.pdf", "<< /UserUnit 2 >>");
  zyvocr::testing::writeFile(scratch / "plain.pdf", plain);
  EXPECT_TRUE(mayHold(scratch / "stream.pdf"));
  EXPECT_TRUE(mayHold(scratch / "unit.pdf"));
  EXPECT_FALSE(mayHold(scratch / "plain.pdf"));
  // The same contents go through the in-memory check, which must agree with the file check.
  EXPECT_TRUE(bytes_may_hold_user_unit(objectStream));
  EXPECT_TRUE(bytes_may_hold_user_unit("<< /UserUnit 2 >>"));
  EXPECT_FALSE(bytes_may_hold_user_unit(plain));
}

}  // namespace
}  // namespace quorrel::pdfium::user_unit
