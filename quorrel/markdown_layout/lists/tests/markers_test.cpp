/*
 * Runs three parsers over tables of texts and expected results: one for bullets and short numbers,
 * one for labels such as (a) or iv), and one that turns a roman numeral into its value. Accepted
 * forms stand beside near misses that must give nothing. The loop after a table compares its rows
 * one by one and prints the failing text or its start.
 */
#include "quorrel/markdown_layout/lists/markers.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::lists {
namespace {

// White space must follow the marker, so "-item" gives nothing while "- " gives a marker with
// empty text. Numbers stop at three digits: "999." is taken and "1000." is not.
TEST(ParseListMarker, BulletsAndShortNumbers) {
  const struct {
    std::string text;
    std::optional<ListMarker> marker;
  } cases[] = {
      {"- item", ListMarker{"-", false, "item"}},
      {"  \u2022\titem  ", ListMarker{"\u2022", false, "item  "}},
      {"\u25AA item", ListMarker{"\u25AA", false, "item"}},
      {"\uF0B7 item", ListMarker{"\uF0B7", false, "item"}},
      {"\u2013\u00A0 a", ListMarker{"\u2013", false, "a"}},
      {"- ", ListMarker{"-", false, ""}},
      {"-item", std::nullopt},
      {"*item", std::nullopt},
      {"* item", std::nullopt},
      {"+ item", std::nullopt},
      {"-", std::nullopt},
      {"1. x", ListMarker{"1.", true, "x"}},
      {"12) x", ListMarker{"12)", true, "x"}},
      {"999. x", ListMarker{"999.", true, "x"}},
      {"1000. x", std::nullopt},
      {"1.x", std::nullopt},
      {"1.", std::nullopt},
      {"2024", std::nullopt},
      {"3: x", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_list_marker(c.text), c.marker) << c.text;
}

// A bare label may have seven letters but not eight, and digits pass only inside parentheses:
// "(1.2)" is taken, "1." is not. Unlike a bullet, a label needs text after its white space.
TEST(SplitOrderedMarker, ParenthesisedAndLetterLabels) {
  const struct {
    std::string text;
    std::optional<OrderedMarker> marker;
  } cases[] = {
      {"(a) x", OrderedMarker{"(a)", "a", "x"}},
      {" (iv)  four", OrderedMarker{"(iv)", "iv", "four"}},
      {"(1.2) x", OrderedMarker{"(1.2)", "1.2", "x"}},
      {"b. two", OrderedMarker{"b.", "b", "two"}},
      {"iv) four", OrderedMarker{"iv)", "iv", "four"}},
      {"abcdefg. x", OrderedMarker{"abcdefg.", "abcdefg", "x"}},
      {"abcdefgh. x", std::nullopt},
      {"() x", std::nullopt},
      {"(a x", std::nullopt},
      {"(a)x", std::nullopt},
      {"(a) ", std::nullopt},
      {"a.x", std::nullopt},
      {"1. x", std::nullopt},
      {"a: x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(split_ordered_marker(c.text), c.marker) << c.text;
  // The extra parentheses keep the macro from splitting the braced initialiser at its comma.
  EXPECT_EQ(split_ordered_marker_for_emit("(b)  more text "), (EmitMarker{"(b)", "more text "}));
  EXPECT_EQ(split_ordered_marker_for_emit("b."), std::nullopt);
}

// Read from the right, "iix" is 10 - 1 - 1 = 8.
TEST(RomanValue, ReadsFromTheRight) {
  const struct {
    std::string text;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"i", 1u},      {"iv", 4u},  {"ix", 9u},        {"xiv", 14u},         {"mcmxcix", 1999u},
      {"iiii", 4u},   {"ic", 99u}, {"", std::nullopt}, {"I", std::nullopt}, {"iz", std::nullopt},
      {"iix", 8u},
      // Subtraction below zero gives nothing.
      {"iiiiiiiiiiiix", std::nullopt},
      {std::string(40, 'm'), 40000u},
      // Far beyond 32 bits: nothing, and no overflow on the way.
      {std::string(5'000'000, 'm'), std::nullopt},
      {std::string(5'000'000, 'i') + "m", std::nullopt},
  };
  // Two of the texts are about five million characters long, so a failure prints only the first
  // 20.
  for (const auto& c : cases) EXPECT_EQ(roman_value(c.text), c.value) << c.text.substr(0, 20);
}

}  // namespace
}  // namespace quorrel::markdown_layout::lists
