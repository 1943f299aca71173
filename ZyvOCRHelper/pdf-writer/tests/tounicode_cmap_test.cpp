// The CMap parser decides which existing ToUnicode maps the repair may rewrite: it must read the
// plain two-byte shape exactly and refuse everything else rather than guess.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/tounicode_cmap.h"

namespace {

namespace map = zyvocr::ZyvOCRTrueTypeUnicodeMap;

// Each test assembles a CMap as text from shared pieces, sends it through the tokenizer and then
// the parser, and compares the resulting code map or expects no result. The head ends after the
// last definition and the codespace block is a separate piece, so a test can slip in a definition,
// reorder blocks or swap one of them while the rest stays well formed. The later tests call the
// tokenizer and the byte-string increment directly, to pin their limits on both sides.
const std::string kHead =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n";
const std::string kSpace = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
const std::string kTail = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

// Refusals by the tokenizer and by the parser both come back as nullopt, so a caller sees that a
// text was refused but not at which stage.
std::optional<map::CodeMap> parse(const std::string& text) {
  const auto tokens = map::tokenize(text);
  if (!tokens) return std::nullopt;
  return map::parseCMap(*tokens);
}

TEST(ToUnicodeCMap, ReadsCharsRangesAndSurrogatePairs) {
  // The surrogate pair D835 DC00 becomes one scalar: 0x10000 + 0x35 * 0x400 + 0 = 0x1D400. The
  // first range starts at 00FF so that its second code must carry into the high byte.
  const auto parsed = parse(kHead + kSpace +
                            "2 beginbfchar\n<0003> <0020>\n<0024> <D835DC00>\nendbfchar\n"
                            "2 beginbfrange\n<0010> <0012> <00FF>\n<0020> <0021> [<0041> <00420043>]\nendbfrange\n" +
                            kTail);
  ASSERT_TRUE(parsed);
  // Range 0010 to 0012 counts up to FF, 100 and 101, while the bracketed range takes one array
  // element per code, the second of them holding two characters.
  const map::CodeMap expected{{0x03, {0x20}},   {0x24, {0x1D400}}, {0x10, {0xFF}},
                              {0x11, {0x100}},  {0x12, {0x101}},   {0x20, {0x41}},
                              {0x21, {0x42, 0x43}}};
  EXPECT_EQ(*parsed, expected);
}

TEST(ToUnicodeCMap, AcceptsOptionalDefinitionsBeforeTheFirstMapping) {
  // These definitions are legal only ahead of the mappings; the refusal table below has the same
  // WMode line after a block.
  EXPECT_TRUE(parse(kHead + "/WMode 0 def /CMapVersion 1.0 def\n" + kSpace + "1 beginbfchar <0001> <0041> endbfchar\n" +
                    kTail));
}

TEST(ToUnicodeCMap, RefusesEverythingOutsideThePlainShape) {
  // A valid block on its own, so a case that adds it to an otherwise good map fails because of the
  // other part.
  const std::string one = "1 beginbfchar <0001> <0041> endbfchar\n";
  // Several cases sit one step past a limit. Code 0100 is just after a codespace ending at 00FF,
  // the two overlapping codespaces share only 00FF, and a range of two codes starting at FFFF
  // would need 10000 for its second. In the mixed duplicate, the range 0000 to 0001 reaches code
  // 0001, which the bfchar block has already set.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"empty", ""},
      {"another CMap by name", kHead + "/Identity-H usecmap\n" + kSpace + one + kTail},
      {"one-byte codespace", kHead + "1 begincodespacerange <00> <FF> endcodespacerange\n1 beginbfchar <01> <0041> endbfchar\n" + kTail},
      {"no CMapType", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def "
                      "/CMapName /X def\n" + kSpace + one + kTail},
      {"CMapType 1", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapType 1 def\n" + kSpace + one + kTail},
      {"mapping before codespace", kHead + one + kSpace + kTail},
      {"code outside every codespace", kHead + "1 begincodespacerange <0000> <00FF> endcodespacerange\n"
                                       "1 beginbfchar <0100> <0041> endbfchar\n" + kTail},
      {"overlapping codespaces", kHead + "2 begincodespacerange <0000> <00FF> <00FF> <01FF> endcodespacerange\n" + one + kTail},
      {"token after the last end", kHead + kSpace + one + kTail + "end\n"},
      {"definition after a mapping", kHead + kSpace + one + "/WMode 0 def\n" + kTail},
      {"definition twice", kHead + "/CMapName /Y def\n" + kSpace + one + kTail},
      {"incomplete CIDSystemInfo", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) >> def /CMapName /X def "
                                   "/CMapType 2 def\n" + kSpace + one + kTail},
      {"range past FFFF", kHead + kSpace + "1 beginbfrange <0001> <0002> <FFFF> endbfrange\n" + kTail},
      {"array one short", kHead + kSpace + "1 beginbfrange <0001> <0003> [<0041> <0042>] endbfrange\n" + kTail},
      {"array one long", kHead + kSpace + "1 beginbfrange <0001> <0002> [<0041> <0042> <0043>] endbfrange\n" + kTail},
      {"code twice by bfchar", kHead + kSpace + "2 beginbfchar <0001> <0041> <0001> <0042> endbfchar\n" + kTail},
      {"code twice by bfchar and bfrange", kHead + kSpace + one + "1 beginbfrange <0000> <0001> <0061> endbfrange\n" + kTail},
      {"lone high surrogate", kHead + kSpace + "1 beginbfchar <0001> <D835> endbfchar\n" + kTail},
      {"lone low surrogate", kHead + kSpace + "1 beginbfchar <0001> <DC00> endbfchar\n" + kTail},
      {"one-byte destination", kHead + kSpace + "1 beginbfchar <0001> <41> endbfchar\n" + kTail},
      {"count 0", kHead + kSpace + "0 beginbfchar endbfchar\n" + kTail},
      {"count larger than entries", kHead + kSpace + "2 beginbfchar <0001> <0041> endbfchar\n" + kTail},
      {"no mapping at all", kHead + kSpace + kTail},
      {"unknown block keyword", kHead + kSpace + "1 begincidrange <0001> <0002> 3 endcidrange\n" + kTail},
  };
  for (const auto& [note, text] : cases) {
    SCOPED_TRACE(note);
    EXPECT_FALSE(parse(text));
  }
}

TEST(ToUnicodeCMap, TokenizerBounds) {
  using Kind = map::Token::Kind;
  // Empty input is a valid, empty token list; it is the parser that refuses it.
  EXPECT_EQ(map::tokenize(""), std::vector<map::Token>{});
  // Names keep escapes as plain characters.
  EXPECT_EQ(map::tokenize("/A#20B"), (std::vector<map::Token>{map::Token::make(Kind::name, "A#20B")}));
  // Whitespace between hex digits is dropped before pairing, so 4 1 6f gives the bytes 41 and 6F,
  // and the token holds those bytes, not the digits.
  EXPECT_EQ(map::tokenize("<4 1 6f>"), (std::vector<map::Token>{map::Token::make(Kind::hex, "Ao")}));

  // Limits are tested as pairs, the largest accepted size beside the first refused one. Hex
  // strings go from 256 to 258 digits because an odd count is refused for its own reason, as <abc>
  // shows. The slash is not counted in a name's 256 characters.
  const std::vector<std::pair<std::string, bool>> cases{
      {"(1(2(3(4(5(6(7(8))))))))", true},  // eight levels
      {"(1(2(3(4(5(6(7(8(9)))))))))", false},
      {"(a\\)b)", true},
      {"(" + std::string(4095, 'x') + ")", true},  // 4,097 bytes with both parentheses
      {"(" + std::string(4096, 'x') + ")", false},
      {"(open", false},
      {"<" + std::string(256, 'a') + ">", true},
      {"<" + std::string(258, 'a') + ">", false},
      {"<abc>", false},
      {"<4g>", false},
      {"<41", false},
      {"a > b", false},
      {"/", false},
      {"/ x", false},
      {"/" + std::string(256, 'n'), true},
      {"/" + std::string(257, 'n'), false},
      {std::string(128, 'w'), true},
      {std::string(129, 'w'), false},
      {"}", false},
      {") x", false},
      {"% only a comment\n[ ] << >>", true},
  };
  for (const auto& [text, accepted] : cases) {
    // Only the first 40 characters are traced, which keeps the 4,000-byte strings out of a failure
    // message.
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(map::tokenize(text).has_value(), accepted);
  }
  std::string many;
  // The loop runs to the limit inclusive, so it makes one bracket more than allowed. Dropping one
  // below leaves exactly the limit, which must pass even though no bracket is closed: balance is
  // not checked by the tokenizer.
  for (std::size_t index = 0; index <= map::CMapLimits::tokens; ++index) many += "[";
  EXPECT_FALSE(map::tokenize(many));
  EXPECT_TRUE(map::tokenize(many.substr(1)));
}

TEST(ToUnicodeCMap, IncrementCarriesAndRefusesOverflow) {
  // The lengths are explicit because these strings contain zero bytes, which would otherwise end
  // them early.
  EXPECT_EQ(map::incremented(std::string("\x00\xFF", 2), 1), std::string("\x01\x00", 2));
  // FFFE + 102 = 10100, so the carry crosses from the low pair of bytes into the high pair while
  // the length stays four.
  EXPECT_EQ(map::incremented(std::string("\x00\x00\xFF\xFE", 4), 0x102), std::string("\x00\x01\x01\x00", 4));
  // A carry out of the first byte gives nullopt; the string neither wraps to 0000 nor grows.
  EXPECT_EQ(map::incremented(std::string("\xFF\xFF", 2), 1), std::nullopt);
  EXPECT_EQ(map::incremented(std::string("\xFF\xFF", 2), 0), std::string("\xFF\xFF", 2));
}

}  // namespace
