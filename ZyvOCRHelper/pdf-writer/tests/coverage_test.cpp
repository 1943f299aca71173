// The coverage test decides whether a page's own text layer already says what the page shows. A
// wrong "covered" keeps garbage text; a wrong "not covered" rebuilds pages needlessly. The texts
// are compared as letters and numbers only, after compatibility normalisation and lower-casing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/text_coverage.h"

namespace {

namespace coverage = zyvocr::ZyvOCRPdfTextCoverage;

TEST(TextCoverage, ComparisonForm) {
  struct Case {
    const char* note;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"punctuation, spaces and case drop out", "A-b, C!", {"a", "b", "c"}},
      {"ligature and full-width letters decompose", "\xEF\xAC\x81 \xEF\xBC\xA1", {"f", "i", "a"}},
      {"combining mark stays with its letter (NFC)", "e\xCC\x81x", {"\xC3\xA9", "x"}},
      {"numbers of any script, and roman numerals", "\xD9\xA1\xE2\x85\xA0", {"\xD9\xA1", "i"}},
      {"dotted capital I lower-cases fully", "\xC4\xB0", {"i\xCC\x87"}},
      {"symbols and a lone dotted circle drop out", "\xE2\x97\x8C \xE2\x82\xAC +", {}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.note);
    EXPECT_EQ(coverage::characters(item.text), item.expected);
  }
}

// The first argument is the page's own text layer and the second is what the page shows, so
// swapping them changes the answer: coverage is measured over the visual text.
TEST(TextCoverage, RequiresRepairDecisions) {
  struct Case {
    const char* note;
    std::string source;
    std::string visual;
    bool expected;
  };
  // The capped row works on neighbouring pairs. The visual "aaaaa" has four "aa" pairs and the
  // source "aaXaa" only two, so counting each source pair once covers two of four. In the row with
  // one wrong letter, eight of the nine visual pairs are still found, which is enough.
  const std::vector<Case> cases{
      {"visual text of punctuation only", "", "... --- !!!", false},
      {"same letters, other case, spacing and punctuation", "Hello,   WORLD", "hello world!", false},
      {"compatibility forms", "\xEF\xAC\x81nd \xEF\xBC\xA1" "BC", "find ABC", false},
      {"canonically equivalent accents", "Cafe\xCC\x81", "Caf\xC3\xA9", false},
      {"short visual text missing from a non-empty source", "xyz", "abc", false},
      {"short visual text against an empty source", "   ", "abc", true},
      {"visual text contained in the source", "header abcdefghij footer", "abcdefghij", false},
      {"source much shorter", "abcdefg", "abcdefghij", true},
      {"one wrong letter in ten", "abcdefghiX", "abcdefghij", false},
      {"repeated pairs capped by the source", "aaXaa", "aaaaa", true},
      {"garbage text layer", "\xC2\xA7\xC3\xB0\xC3\xA6 qzv kkp wrx", "The quick brown fox", true},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.note);
    EXPECT_EQ(coverage::requiresRepair(item.source, item.visual), item.expected);
  }
}

// The sought text comes first. "Brown-Fox" is found because both sides lose spaces and
// punctuation, giving "brownfox" inside "thequickbrownfoxjumps". Text that reduces to nothing must
// count as not contained, or every source would match it.
TEST(TextCoverage, ContainsIsALiteralSearchOnComparisonForms) {
  EXPECT_TRUE(coverage::contains("Brown-Fox", "the quick brown fox jumps"));
  EXPECT_FALSE(coverage::contains("...", "anything"));
  EXPECT_FALSE(coverage::contains("brown fix", "the quick brown fox"));
  EXPECT_TRUE(coverage::contains("E\xCC\x81T\xC3\x89", "\xC3\xA9t\xC3\xA9"));
}

TEST(TextCoverage, ExportedObservations) {
  const std::string twelveThirtyFour = "\xD9\xA1\xD9\xA2 \xD9\xA3\xD9\xA4";
  const std::string thirtyFourTwelve = "\xD9\xA3\xD9\xA4 \xD9\xA1\xD9\xA2";
  struct Case {
    const char* note;
    std::string observation;
    std::string source;
    bool expected;
  };
  // In the rows with a third number or a unit the source does contain the observation, so a plain
  // search would say true. They expect false because several numbers must make up a whole line, in
  // either order.
  const std::vector<Case> cases{
      {"Arabic-Indic numbers in order", twelveThirtyFour, "x\n" + twelveThirtyFour + "\ny", true},
      {"Arabic-Indic numbers reversed", twelveThirtyFour, thirtyFourTwelve, true},
      {"a third number on the line", twelveThirtyFour, twelveThirtyFour + " \xD9\xA5\xD9\xA6", false},
      {"a unit on the line, no substring fallback", twelveThirtyFour, twelveThirtyFour + " kg", false},
      {"one number falls back to contains", "\xD9\xA1\xD9\xA2", "kg \xD9\xA1\xD9\xA2 kg", true},
      {"plain text line", "Quick brown", "the quick brown fox", true},
      {"dotted circle before a mark is removed", "\xE0\xA4\x95\xE0\xA4\xBF",
       "\xE0\xA4\x95\xE2\x97\x8C\xE0\xA4\xBF", true},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.note);
    EXPECT_EQ(coverage::containsExportedObservation(item.observation, item.source), item.expected);
  }
  // Only a circle directly before a combining mark goes, here the one before U+0301. The literals
  // are split before "b" because a hex escape would otherwise swallow that letter as another
  // digit.
  EXPECT_EQ(coverage::removingRenderingDottedCircles("a\xE2\x97\x8C\xCC\x81 \xE2\x97\x8C" "b \xE2\x97\x8C"),
            "a\xCC\x81 \xE2\x97\x8C" "b \xE2\x97\x8C");
}

}  // namespace
