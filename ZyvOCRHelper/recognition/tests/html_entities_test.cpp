#include "ZyvOCRHelper/recognition/html_entities.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zyvocr {
namespace {

// Guards the entity table against a lost or mistyped row: HTML 4.01's 252 names plus "apos",
// with the three deliberate code-point changes.
TEST(NamedHtmlEntities, HoldsTheFullTable) {
  const auto& table = namedHtmlEntities();
  EXPECT_EQ(table.size(), 253u);
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"nbsp", " "},          {"lang", "\u3008"},   {"rang", "\u3009"},  {"apos", "'"},
      {"euml", "\u00EB"},     {"lsaquo", "\u2039"}, {"rsaquo", "\u203A"}, {"yuml", "\u00FF"},
      {"Yuml", "\u0178"},     {"thetasym", "\u03D1"}, {"euro", "\u20AC"}, {"diams", "\u2666"},
      {"alefsym", "\u2135"},  {"sigmaf", "\u03C2"}, {"quot", "\""},     {"amp", "&"},
  };
  for (const auto& [name, value] : rows) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(table.contains(name));
    EXPECT_EQ(table.at(name), value);
  }
}

// Guards the decoder's forms and its refusals: whatever is not a valid reference stays as written.
TEST(DecodingHtmlEntities, DecodesReferencesAndLeavesTheRest) {
  const std::string overLong = "&" + std::string(65, 'a') + ";";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"&eacute;", "é"},
      {"&EACUTE;", "É"},
      {"&Eacute;", "É"},
      {"&AMP; &Amp; &amp;", "& & &"},
      {"&SZLIG;", "SS"},  // full upper-casing of an all-capitals name
      {"&euml; &lsaquo;x&rsaquo;", "ë ‹x›"},
      {"a&nbsp;b", "a b"},
      {"&#x41;&#X42;&#67;&#0000068;", "ABCD"},
      {"&#x1F600;", "😀"},
      {"&#0;", "&#0;"},
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&#4294967296;", "&#4294967296;"},
      {"&#x100000041;", "&#x100000041;"},
      {"&nosuch;", "&nosuch;"},
      {"&amp", "&amp"},
      {"& amp;", "& amp;"},
      {"&#;&#x;&#xg;", "&#;&#x;&#xg;"},
      {"&#12a;", "&#12a;"},
      {"&&amp;", "&&"},
      {"&#" + std::string(61, '0') + "65;", "A"},  // exactly 64 characters
      {"&#" + std::string(62, '0') + "65;", "&#" + std::string(62, '0') + "65;"},
      {overLong, overLong},
      {"東&lt;é&gt;😀", "東<é>😀"},
      {"&e\u0301;", "&e\u0301;"},  // a letter with a combining mark is no ASCII letter
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(decodingHtmlEntities(input), expected);
  }
}

}  // namespace
}  // namespace zyvocr
