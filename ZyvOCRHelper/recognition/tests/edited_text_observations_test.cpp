/*
 * Checks how edited page text is laid back onto recognised boxes, and how words hyphenated across
 * two boxes are rejoined. Small builders make observations on evenly spaced rows, and most tests
 * run a table of inputs against whole expected vectors. The first two tests cover the measures
 * underneath, counting characters and dividing units by weight. The later ones cover rows, table
 * flags and hyphen joins, where an observation left without text is expected to drop out of the
 * result.
 */
#include "ZyvOCRHelper/recognition/edited_text_observations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zyvocr {
namespace {

ObservationPayload obs(std::string text, RectPayload box, std::optional<bool> isTable = std::nullopt) {
  return ObservationPayload{std::move(text), box, isTable};
}

// One line of text per row: boxes 0.05 high, rows 0.1 apart, top row first.
RectPayload rowAt(std::size_t row, double x = 0.1, double width = 0.3) {
  // y shrinks as the row number grows, so y is a box's lower edge and larger values lie higher on
  // the page. Row 0 spans 0.90 to 0.95 and row 1 spans 0.80 to 0.85, which leaves a gap that keeps
  // neighbouring rows from overlapping.
  return RectPayload(x, 0.9 - 0.1 * static_cast<double>(row), width, 0.05);
}

std::vector<ObservationPayload> oneObservationPerRow(const std::vector<std::string>& texts) {
  std::vector<ObservationPayload> out;
  for (std::size_t i = 0; i < texts.size(); ++i) out.push_back(obs(texts[i], rowAt(i)));
  return out;
}

TEST(NonWhitespaceCharacterCount, CountsCharactersNotBytes) {
  EXPECT_EQ(nonWhitespaceCharacterCount(""), 0u);
  EXPECT_EQ(nonWhitespaceCharacterCount(" a\tb\r\n\u00A0c "), 3u);
  EXPECT_EQ(nonWhitespaceCharacterCount("e\u0301 東京 👩‍👩‍👧"), 4u);  // decomposed é, two CJK, one family emoji
}

// Guards the proportional split: each run follows its weight, never empty, ties go to the shorter run.
TEST(PartitionTextUnits, SplitsUnitsByWeight) {
  struct Case {
    const char* note;
    std::vector<std::string> units;
    std::vector<std::size_t> weights;
    std::vector<std::string> expected;
  };
  // In the tie case six characters over two equal weights aim at three: "aa" is one short and "aa
  // bb" one over, so the shorter run wins. With three weights the aim is five of fifteen: "a bb"
  // is two short but "a bb ccc" only one over, so the longer run wins. Weights 5 and 1 would pull
  // both units into the first run if the second were not owed one.
  const std::vector<Case> cases = {
      {"exact target", {"aaaa", "bb", "cc", "dddd"}, {1, 1}, {"aaaa bb", "cc dddd"}},
      {"each weight keeps a unit", {"a", "b"}, {5, 1}, {"a", "b"}},
      {"a unit of spaces weighs one", {"  ", "x", "y", "z"}, {1, 1}, {"   x", "y z"}},
      {"tie goes to the shorter run", {"aa", "bb", "cc"}, {1, 1}, {"aa", "bb cc"}},
      {"three weights", {"a", "bb", "ccc", "dddd", "eeeee"}, {1, 1, 1}, {"a bb ccc", "dddd", "eeeee"}},
      {"characters, not bytes", {"東京都", "é", "x", "y"}, {1, 1}, {"東京都", "é x y"}},
      {"one weight joins all", {"a", "b"}, {7}, {"a b"}},
      {"no units", {}, {1, 2}, {}},
      {"no weights", {"a"}, {}, {}},
      {"fewer units than weights leaves later runs empty", {"a"}, {1, 1, 1}, {"a", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(partitionTextUnits(c.units, " ", c.weights), c.expected);
  }
}

// Guards line-to-row assignment for edited texts with as many, fewer, more and blank lines.
TEST(SyntheticObservations, LaysEditedLinesOntoRows) {
  struct Case {
    const char* note;
    std::vector<ObservationPayload> observations;
    std::string edited;
    std::vector<ObservationPayload> expected;
  };
  const auto three = oneObservationPerRow({"one", "two", "three"});
  const auto two = oneObservationPerRow({"first row", "second row"});
  const auto four = oneObservationPerRow({"aaaa", "bbbb", "cccc", "dddd"});
  // Lines pair with rows by position when the counts match, blank ones included, so a blank middle
  // line leaves row 1 without an observation. "\n  alpha \n\nbeta\n" has five lines for two rows,
  // but its two non-blank lines match the row count and pair up. With fewer lines than rows, each
  // line's words spread over its share of rows: "a b c d e f" gets two of the four rows, as "x y"
  // does, though it is three times as long. Three words on four rows leave the last row out.
  const std::vector<Case> cases = {
      {"same count, re-ordered and edited", three, "Three\r\nOne\rTwo!",
       {obs("Three", rowAt(0)), obs("One", rowAt(1)), obs("Two!", rowAt(2))}},
      {"blank middle line keeps its row empty", three, "one\n  \nthree",
       {obs("one", rowAt(0)), obs("three", rowAt(2))}},
      {"non-blank lines pair with rows; text stays untrimmed", two, "\n  alpha \n\nbeta\n",
       {obs("  alpha ", rowAt(0)), obs("beta", rowAt(1))}},
      {"more lines than rows", two, "l1\nl2\nl3\nl4\nl5", {obs("l1\nl2", rowAt(0)), obs("l3\nl4\nl5", rowAt(1))}},
      {"fewer lines than rows: words spread", four, "alpha beta gamma",
       {obs("alpha", rowAt(0)), obs("beta", rowAt(1)), obs("gamma", rowAt(2))}},
      {"fewer lines than rows: each line over its rows", four, "a b c d e f\nx y",
       {obs("a b c", rowAt(0)), obs("d e f", rowAt(1)), obs("x", rowAt(2)), obs("y", rowAt(3))}},
      {"non-ASCII words", four, "Ärger 東京 👍🏽",
       {obs("Ärger", rowAt(0)), obs("東京", rowAt(1)), obs("👍🏽", rowAt(2))}},
      {"empty edited text", three, "", {}},
      {"only blank lines", two, " \n\t\n\n", {}},
      {"no observations", {}, "text", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(syntheticObservations(c.observations, c.edited), c.expected);
  }
}

// Guards row grouping: boxes side by side form one row with the enclosing box; a box wholly below
// the one before it starts a new row even when it stands to the right.
TEST(SyntheticObservations, GroupsBoxesIntoRows) {
  // The first two boxes overlap in height, 0.80 to 0.85 against 0.79 to 0.84, so they share a row.
  // The enclosing box runs from x 0.1 to 0.8 and from y 0.79 to 0.85, hence width 0.7 and height
  // 0.06. The third box ends at 0.65, below both.
  const std::vector<ObservationPayload> observations = {
      obs("left", RectPayload(0.1, 0.80, 0.2, 0.05)), obs("right", RectPayload(0.5, 0.79, 0.3, 0.05)),
      obs("below", RectPayload(0.6, 0.60, 0.2, 0.05))};
  const std::vector<ObservationPayload> expected = {obs("Left right", RectPayload(0.1, 0.79, 0.7, 0.06)),
                                                    obs("Below", RectPayload(0.6, 0.60, 0.2, 0.05))};
  const auto result = syntheticObservations(observations, "Left right\nBelow");
  ASSERT_EQ(result.size(), expected.size());
  for (std::size_t i = 0; i < result.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result[i].text, expected[i].text);
    // The enclosing box comes from sums and differences of doubles, so its sides are compared with
    // a tolerance instead of exactly.
    EXPECT_NEAR(result[i].box.x, expected[i].box.x, 1e-12);
    EXPECT_NEAR(result[i].box.y, expected[i].box.y, 1e-12);
    EXPECT_NEAR(result[i].box.width, expected[i].box.width, 1e-12);
    EXPECT_NEAR(result[i].box.height, expected[i].box.height, 1e-12);
  }
}

// Guards the table flag: table lines give isTable true, other lines leave it absent (never false).
TEST(SyntheticObservations, MarksTableLines) {
  const auto three = oneObservationPerRow({"h", "d", "r"});
  EXPECT_EQ(syntheticObservations(three, "Intro\n| a | b |\n|---|---|"),
            (std::vector<ObservationPayload>{obs("Intro", rowAt(0)), obs("| a | b |", rowAt(1), true),
                                             obs("|---|---|", rowAt(2), true)}));
  const auto one = oneObservationPerRow({"x"});
  // With a single row all lines land in one observation. One plain line among them is enough to
  // leave the flag absent; the next check drops that line and the flag returns.
  EXPECT_EQ(syntheticObservations(one, "| a | b |\n|---|---|\nplain"),
            (std::vector<ObservationPayload>{obs("| a | b |\n|---|---|\nplain", rowAt(0))}));
  EXPECT_EQ(syntheticObservations(one, "| a | b |\n|---|---|"),
            (std::vector<ObservationPayload>{obs("| a | b |\n|---|---|", rowAt(0), true)}));
  const auto two = oneObservationPerRow({"xx", "yy"});
  // A lone tag holds one word, which cannot be shared between two rows, so the second row yields
  // no observation.
  EXPECT_EQ(syntheticObservations(two, "<table/>"),
            (std::vector<ObservationPayload>{obs("<table/>", rowAt(0), true)}));
}

SettingsPayload settingsWith(bool repairHyphens) {
  SettingsPayload s;
  s.repairHyphenatedLineBreaks = repairHyphens;
  return s;
}

// Guards the hyphen join across observations: one box per line, words shared by weight.
TEST(CommonFixedObservations, JoinsHyphenatedWordsAcrossBoxes) {
  struct Case {
    const char* note;
    std::vector<ObservationPayload> input;
    bool repair;
    std::vector<ObservationPayload> expected;
  };
  const RectPayload upper = rowAt(0);
  const RectPayload lower = rowAt(1);
  // Spans y 0.88 to 0.93 and so overlaps the upper box, which starts at 0.90. The two stand side
  // by side instead of one below the other, and a hyphen at the end of the first is then no line
  // break to repair.
  const RectPayload overlapping(0.5, 0.88, 0.3, 0.05);
  // A join writes the table flag explicitly: true on the results when either input had it,
  // otherwise false. Observations that were not joined keep theirs absent, even where a hyphen
  // inside their own text was repaired. "inside" is one word for two boxes, so it stays in the
  // upper one and the lower observation disappears.
  const std::vector<Case> cases = {
      {"one word", {obs("in-", upper), obs("side", lower)}, true, {obs("inside", upper, false)}},
      {"words split by weight", {obs("foo exam-", upper), obs("ple bar", lower, true)}, true,
       {obs("foo example", upper, true), obs("bar", lower, true)}},
      {"switch off", {obs("in-", upper), obs("side", lower)}, false, {obs("in-", upper), obs("side", lower)}},
      {"overlapping boxes", {obs("in-", upper), obs("side", overlapping)}, true,
       {obs("in-", upper), obs("side", overlapping)}},
      {"capital after the hyphen", {obs("in-", upper), obs("Side", lower)}, true, {obs("in-", upper), obs("Side", lower)}},
      {"a hyphen alone", {obs("-", upper), obs("side", lower)}, true, {obs("-", upper), obs("side", lower)}},
      {"non-ASCII lowercase letters", {obs("über-", upper), obs("ëlan", lower)}, true, {obs("überëlan", upper, false)}},
      {"the line's own fixes apply", {obs("a-\nb", upper)}, true, {obs("ab", upper)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(commonFixedObservations(c.input, settingsWith(c.repair)), c.expected);
  }
}

// Guards chained joins: the next observation is compared with the entry the join produced.
TEST(CommonFixedObservations, ComparesWithTheUpdatedLastEntry) {
  // "con-" and "tin-" first become "contin-" in row 0's box. That entry still ends in a hyphen, so
  // "ue" joins it as well, and the result keeps the box of row 0 although its last letters came
  // from row 2.
  const std::vector<ObservationPayload> input = {obs("con-", rowAt(0)), obs("tin-", rowAt(1)), obs("ue", rowAt(2))};
  EXPECT_EQ(commonFixedObservations(input, settingsWith(true)),
            (std::vector<ObservationPayload>{obs("continue", rowAt(0), false)}));
}

}  // namespace
}  // namespace zyvocr
