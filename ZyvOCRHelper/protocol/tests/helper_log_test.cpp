/*
 * Checks the single JSON line that helperLogLine builds from a message, a set of details, a
 * timestamp and a process id, and the clock helper that measures elapsed time. Time and process id
 * are passed in as fixed values, so whole lines can be compared as text.
 */
#include "ZyvOCRHelper/protocol/helper_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ZyvOCRHelper/protocol/helper_error.h"

namespace zyvocr {
namespace {

// A dropped line becomes a marker that matches no expected line, so the case fails with readable
// output.
std::string lineWith(const LogDetails& details) {
  return helperLogLine("event", details, 1.5, 42).value_or("<dropped>");
}

// The detail goes first because keys are sorted and "detail" comes before "message"; a key that
// sorts later would not fit this helper.
std::string expectedLine(const std::string& detailJSON) {
  return "[zyvocr-helper] {" + detailJSON + (detailJSON.empty() ? "" : ",") +
         "\"message\":\"event\",\"pid\":42,\"timestamp\":1.5}\n";
}

TEST(HelperLog, ConvertsEachKindOfDetailValue) {
  struct Case {
    const char* name;
    LogValue value;
    std::string json;
  };
  // Slashes are expected in escaped form, and an absent optional is written as null instead of
  // being left out. A described value stays text, so "[1, 2]" appears in quotes and not as a list.
  const std::vector<Case> cases{
      {"absent", LogValue(std::optional<std::string>()), "null"},
      {"text", LogValue("a/b"), R"("a\/b")"},
      {"integer", LogValue(std::int64_t{-7}), "-7"},
      {"double", LogValue(2.25), "2.25"},
      {"boolean", LogValue(true), "true"},
      {"list of texts", LogValue(std::vector<std::string>{"eng", "deu"}), R"(["eng","deu"])"},
      {"path", LogValue(std::filesystem::path("/tmp/x.pdf")), R"("\/tmp\/x.pdf")"},
      {"helper error", LogValue(HelperError("Could not render.")), R"("Could not render.")"},
      {"list of integers", LogValue::described("[1, 2]"), R"("[1, 2]")"},
      // 32-bit floats are described, never written as numbers (so no 0.10000000149011612).
      {"float", LogValue(0.1F), R"("0.1")"},
      {"whole float", LogValue(3.0F), R"("3.0")"},
      {"negative float", LogValue(-0.5F), R"("-0.5")"},
      {"small float", LogValue(0.00001F), R"("1e-05")"},
      {"large float", LogValue(16777218.0F), R"("1.6777218e+07")"},
      {"NaN float", LogValue(std::numeric_limits<float>::quiet_NaN()), R"("nan")"},
      {"infinite float", LogValue(-std::numeric_limits<float>::infinity()), R"("-inf")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lineWith({{"detail", c.value}}), expectedLine("\"detail\":" + c.json));
  }
}

TEST(HelperLog, DetailsReplaceTheFixedEntriesAndKeysComeSorted) {
  // The caller's pid 7 and message "other" win over 42 and "event", while the timestamp keeps its
  // fixed value of 1.5.
  EXPECT_EQ(helperLogLine("event", {{"pid", 7}, {"zeta", 1}, {"alpha", 2}, {"message", "other"}}, 1.5, 42),
            "[zyvocr-helper] {\"alpha\":2,\"message\":\"other\",\"pid\":7,\"timestamp\":1.5,\"zeta\":1}\n");
}

// JSON has no notation for NaN or infinity. A double of that kind costs the whole line, valid
// details included, whereas the 32-bit floats above survive as text.
TEST(HelperLog, ANonFiniteNumberDropsTheWholeLine) {
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(helperLogLine("event", {{"ok", 1}, {"ratio", bad}}, 1.5, 42), std::nullopt);
  }
  EXPECT_EQ(helperLogLine("event", {}, std::nan(""), 42), std::nullopt);
}

TEST(HelperLog, ElapsedMillisecondsTruncateAndNeverGoNegative) {
  // A start 60 seconds in the future would give about -60000 and is held at 0.
  EXPECT_EQ(helperElapsedMilliseconds(helperUptimeSeconds() + 60), 0);
  const std::int64_t elapsed = helperElapsedMilliseconds(helperUptimeSeconds() - 2.5);
  // Starting 2.5 seconds back gives at least 2500; the upper bound leaves 100 ms for the time
  // between the two clock readings.
  EXPECT_GE(elapsed, 2500);
  EXPECT_LT(elapsed, 2600);
}

}  // namespace
}  // namespace zyvocr
