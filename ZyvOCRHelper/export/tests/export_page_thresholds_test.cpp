/*
 * Sets both page-threshold variables to the same text, case by case, and checks what the two
 * readers return. Text that is not wholly a decimal integer fitting 64 bits gives the defaults,
 * 1024 and 512; a number below 1 is raised to 1, and a leading plus sign or zero is accepted.
 */
#include "ZyvOCRHelper/export/export_page_thresholds.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace zyvocr {
namespace {

TEST(ExportPageThresholds, ReadTheirVariableStrictly) {
  struct Case {
    // No value leaves the variable unset, a separate case from the empty string, though both give
    // the defaults.
    std::optional<std::string> value;
    std::int64_t streaming;
    std::int64_t child;
  };
  const Case cases[] = {
      {std::nullopt, 1024, 512},
      {"", 1024, 512},
      {"abc", 1024, 512},
      {" 5", 1024, 512},
      {"5 ", 1024, 512},
      {"+", 1024, 512},
      {"-", 1024, 512},
      {"1e3", 1024, 512},
      {"99999999999999999999", 1024, 512},
      {"0", 1, 1},
      {"1", 1, 1},
      {"-3", 1, 1},
      {"-9223372036854775808", 1, 1},
      {"2", 2, 2},
      {"02", 2, 2},
      {"+700", 700, 700},
      {"9223372036854775807", 9223372036854775807, 9223372036854775807},
  };
  for (const Case& c : cases) {
    const testing::ScopedEnv env({{"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", c.value},
                                  {"ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD", c.value}});
    EXPECT_EQ(replacementPdfStreamingPageThreshold(), c.streaming) << c.value.value_or("(unset)");
    EXPECT_EQ(replacementGenerationChildPageThreshold(), c.child) << c.value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace zyvocr
