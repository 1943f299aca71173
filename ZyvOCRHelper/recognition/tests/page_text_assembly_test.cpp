/*
 * Checks how recognised lines become page text, and the string helpers around that step, mostly
 * through tables of cases. Observations and settings go into textFromObservations, where the boxes
 * decide whether two lines are joined, broken or set apart by a blank line, and the switched-on
 * fixes then work on the joined text. The other tests call the hyphen rule, the fixes, blank line
 * removal, block joining and the closing line break directly, without any boxes.
 */
#include "ZyvOCRHelper/recognition/page_text_assembly.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zyvocr {
namespace {

// The baseline that each assembly case adjusts. Smart quotes are on here but have no effect until
// a case also turns on usePostProcessing.
SettingsPayload plainSettings() {
  SettingsPayload s;
  s.preferredRevision = 3;
  s.wrapMode = WrapModePayload::input;
  s.lineSpacing = 1.0;
  s.applySmartQuotes = true;
  s.maxParallelOcrPages = 4;
  return s;
}

// The box is {x, y, width, height} with y at the lower edge and growing upwards, so a line further
// down the page has a smaller y.
ObservationPayload line(std::string text, double y, double height) {
  return {std::move(text), {0.1, y, 0.8, height}, {}};
}

// A null adjust would throw when called, so cases without changes pass the empty lambda none.
struct AssemblyCase {
  const char* name;
  std::vector<ObservationPayload> observations;
  std::function<void(SettingsPayload&)> adjust;
  std::string expected;
};

TEST(TextFromObservations, JoinsLinesByTheirPositionsAndSettings) {
  const auto none = [](SettingsPayload&) {};
  const auto repair = [](SettingsPayload& s) { s.repairHyphenatedLineBreaks = true; };
  // The gap is the previous y minus the next line's top edge, measured in the smaller height.
  // Title at 0.80 and Body at 0.65 with height 0.05 leave 0.80 - 0.70 = 0.10, two heights, hence a
  // blank line. For a at 0.5 and b at 0.0, both 0.25 high, the gap is 0.25, exactly one height,
  // which is still a plain break. With b at 0.0625 it is 0.75 heights: more than a lineSpacing of
  // 0.5, but below one full height, so the break stays single.
  const std::vector<AssemblyCase> cases{
      {"no lines", {}, none, ""},
      {"one line", {line("Alone", 0.5, 0.05)}, none, "Alone"},
      {"overlapping boxes share a line in input mode",
       {line("Left", 0.80, 0.05), line("Right", 0.81, 0.05)},
       none,
       "Left Right"},
      {"consecutive lines keep their break", {line("one", 0.80, 0.05), line("two", 0.74, 0.05)}, none, "one\ntwo"},
      {"natural mode runs lines on",
       {line("Title", 0.80, 0.05), line("Body", 0.73, 0.05)},
       [](SettingsPayload& s) { s.wrapMode = WrapModePayload::natural; },
       "Title Body"},
      {"a gap of two line heights is a blank line",
       {line("Title", 0.80, 0.05), line("Body", 0.65, 0.05)},
       none,
       "Title\n\nBody"},
      {"a gap of exactly lineSpacing x h is no break", {line("a", 0.5, 0.25), line("b", 0.0, 0.25)}, none, "a\nb"},
      {"the smaller height measures the gap", {line("a", 0.5, 0.25), line("b", 0.0, 0.125)}, none, "a\n\nb"},
      {"below one line height with a small lineSpacing: one break",
       {line("a", 0.5, 0.25), line("b", 0.0625, 0.25)},
       [](SettingsPayload& s) { s.lineSpacing = 0.5; },
       "a\nb"},
      {"hyphen join", {line("exam-", 0.80, 0.05), line("ple", 0.74, 0.05)}, repair, "example"},
      {"hyphen join after a combined character",
       {line("cafe\u0301-", 0.80, 0.05), line("au", 0.74, 0.05)},
       repair,
       "cafe\u0301au"},
      {"no hyphen join between capitals", {line("Exam-", 0.80, 0.05), line("Ple", 0.74, 0.05)}, repair, "Exam-\nPle"},
      {"no hyphen join for a lone hyphen", {line("-", 0.80, 0.05), line("ple", 0.74, 0.05)}, repair, "-\nple"},
      {"no hyphen join when switched off", {line("exam-", 0.80, 0.05), line("ple", 0.74, 0.05)}, none, "exam-\nple"},
      {"no hyphen join across a paragraph break",
       {line("exam-", 0.80, 0.05), line("ple", 0.60, 0.05)},
       repair,
       "exam-\n\nple"},
      {"the previous line is the one just before, also after a same-line join",
       {line("a", 0.80, 0.05), line("b", 0.80, 0.05), line("c", 0.74, 0.05)},
       none,
       "a b\nc"},
      {"a zero height is a paragraph break", {line("a", 0.5, 0.0), line("b", 0.3, 0.1)}, none, "a\n\nb"},
      {"a negative height gives no separator", {line("a", 0.5, -0.25), line("b", 0.0, 0.25)}, none, "ab"},
      {"huge ratio", {line("a", 1e300, 1e-300), line("b", -1e300, 1e-300)}, none, "a\n\nb"},
      {"quotes stay straight without post-processing", {line("\"Hi,\" it's me", 0.5, 0.05)}, none, "\"Hi,\" it's me"},
      {"smart quotes with post-processing",
       {line("\"Hi,\" it's me", 0.5, 0.05)},
       [](SettingsPayload& s) { s.usePostProcessing = true; },
       "\u201CHi,\u201D it\u2019s me"},
      {"smart quotes switched off",
       {line("\"Hi\"", 0.5, 0.05)},
       [](SettingsPayload& s) {
         // Post-processing has to be on here; with it off the quotes would stay straight anyway
         // and the case would not test the quote switch.
         s.usePostProcessing = true;
         s.applySmartQuotes = false;
       },
       "\"Hi\""},
      {"fixes run on the joined text",
       {line("word ,next", 0.80, 0.05), line("a:b", 0.74, 0.05)},
       [](SettingsPayload& s) { s.normalizePunctuationSpacing = true; },
       "word, next\na: b"},
      {"blank lines removed",
       {line("Title", 0.80, 0.05), line("Body", 0.50, 0.05)},
       [](SettingsPayload& s) { s.removeAllBlankLines = true; },
       "Title\nBody"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own settings, so a switch set by one cannot leak into the next.
    SettingsPayload settings = plainSettings();
    c.adjust(settings);
    EXPECT_EQ(textFromObservations(c.observations, settings), c.expected);
  }
}

struct FixCase {
  std::string input;
  // The same order as the arguments of applyZyvOCRCommonFixes. The cases fill these by position,
  // and swapped flags would still compile.
  bool hyphen, punctuation, collapse, removeBlank;
  std::string expected;
};

// The rule that both page text assembly and per-observation fixes join words by: whole characters
// on both sides of the break, lowercase by general category.
TEST(HyphenatedLineBreak, NeedsLowercaseOnBothSidesOfAPlainHyphen) {
  // previous and next are the texts on either side of the break, without the line terminator
  // itself.
  struct Case {
    const char* previous;
    const char* next;
    bool joins;
  };
  const Case cases[] = {
      {"exam-", "ple", true},
      {"stra\u00DF-", "\u00E9t\u00E9", true},  // non-ASCII lowercase on both sides
      {"cafe\u0301-", "au", true},             // the character before the hyphen is e + accent
      {"x-", "e\u0301", true},
      {"exam-\u0301", "ple", false},            // a hyphen carrying a mark is no plain hyphen
      {"exam\u2010", "ple", false},             // only U+002D counts
      {"EXAM-", "ple", false},
      {"exam-", "Ple", false},
      {"exam-", " ple", false},
      {"-", "ple", false},
      {"exam-", "", false},
      {"", "ple", false},
  };
  for (const Case& c : cases) {
    // Both sides go into the trace because several cases share one of them.
    SCOPED_TRACE(std::string(c.previous) + " | " + c.next);
    EXPECT_EQ(isHyphenatedLineBreak(c.previous, c.next), c.joins);
  }
}

// With every switch off the text comes back unchanged. The hyphen fix drops spaces, tabs and a
// carriage return around the break, although the bare rule above refuses a next line that starts
// with a space. Punctuation spacing adds a space in a:b but leaves 3.5, 10:30 and e.g alone.
// Collapsing turns three breaks into two, and removing blank lines as well leaves one.
TEST(CommonFixes, ApplyEachSwitchInOrder) {
  const std::vector<FixCase> cases{
      {"a ,b\n\n\n\nc-\nd", false, false, false, false, "a ,b\n\n\n\nc-\nd"},
      {"exam-\nple", true, false, false, false, "example"},
      {"exam- \t\r\n  ple", true, false, false, false, "example"},
      {"exam-\n\nple", true, false, false, false, "exam-\n\nple"},
      {"exam-\nPle", true, false, false, false, "exam-\nPle"},
      {"\u00E9t\u00E9-\n\u00E9t\u00E9", true, false, false, false, "\u00E9t\u00E9\u00E9t\u00E9"},
      {"word ,next", false, true, false, false, "word, next"},
      {"Hello !", false, true, false, false, "Hello!"},
      {"a:b x\t;y", false, true, false, false, "a: b x; y"},
      {"3.5 10:30 e.g", false, true, false, false, "3.5 10:30 e.g"},
      {"a,\u00E9", false, true, false, false, "a, \u00E9"},
      {"a\n\n\n\nb", false, false, true, false, "a\n\nb"},
      {"a  \n \n\t\nb", false, false, true, false, "a\n\nb"},
      {"a\r\n\r\n\r\nb", false, false, true, false, "a\n\nb"},
      {"a\n\nb", false, false, true, false, "a\n\nb"},
      {"a\n\n\nb", false, false, true, true, "a\nb"},
      {"a\n\n\nb", false, false, false, true, "a\nb"},
      // The hyphen fix runs before blank lines are removed, so a blank line still blocks it.
      {"exam-\n\nple", true, false, false, true, "exam-\nple"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(applyZyvOCRCommonFixes(c.input, c.hyphen, c.punctuation, c.collapse, c.removeBlank), c.expected);
  }
}

// A blank line goes together with its own terminator, while a kept line retains whichever
// terminator it had. In the U+2028 case the second separator ends an empty line and disappears,
// U+2029 stays with b, and U+0085 ends another empty line, so three lines remain. A carriage
// return with a line feed counts as one terminator.
TEST(RemovingAllBlankLines, KeepsEachNonBlankLineWithItsTerminator) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {" \t\nx\n\n", "x\n"},
      {"x", "x"},
      {"", ""},
      {"\u00A0\nx", "x"},  // a non-breaking space is blank
      {"a\r\n\r\nb\r", "a\r\nb\r"},
      {"a\u2028\u2028b\u2029\u0085c", "a\u2028b\u2029c"},
      {"\v\n", "\v\n"},  // a vertical tab is content, not a line end
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(removingAllBlankLines(input), expected);
  }
}

// Without cleaning, blocks are joined by two line breaks and an empty block still takes part: a,
// empty, b gives four breaks in a row. With cleaning, blank lines vanish and a break is added only
// after a block that does not already end in one, so a block ending in U+2028 gets no extra line
// feed.
TEST(JoinTextBlocks, SeparatesOrCleansBlocks) {
  struct Case {
    std::vector<std::string> blocks;
    bool removeBlank;
    std::string expected;
  };
  const std::vector<Case> cases{
      {{"a", "b"}, false, "a\n\nb"},
      {{"a", "", "b"}, false, "a\n\n\n\nb"},
      {{}, false, ""},
      {{}, true, ""},
      {{"a\n\n", "", "b"}, true, "a\nb"},
      {{"a", "b"}, true, "a\nb"},
      {{"a\n", "b"}, true, "a\nb"},
      {{"a\u2028", "b"}, true, "a\u2028b"},
      {{" \n", "\t"}, true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zyvOCRJoinTextBlocks(c.blocks, c.removeBlank), c.expected);
  }
}

// The function returns just the ending to append, not the text with it. Empty text gets none, so
// an empty page does not turn into a blank line.
TEST(TerminalLineEnding, AddsABreakOnlyWhenMissing) {
  const std::vector<std::pair<std::string, std::string>> cases{{"", ""},      {"abc", "\n"},     {"abc\n", ""},
                                                               {"abc\r", ""}, {"abc\u2029", ""}, {"abc\u00E9", "\n"}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(zyvOCRTerminalLineEnding(text), expected);
  }
}

}  // namespace
}  // namespace zyvocr
