/*
 * Turns a character code into a glyph name, and a glyph name into a Unicode code point, as two
 * lookups a caller can chain. glyph_name picks a 256-entry table by the encoding's name and
 * indexes it with the code. code_point_of searches a sorted list of names first, and only then
 * reads names that spell out their own hexadecimal value, using upperHex and hexCodePoint. For
 * example, code 0x80 in WinAnsiEncoding gives "Euro", which gives U+20AC. The tables are constant
 * and no state is kept, so calls can come in any order; a lookup without an answer returns
 * nullopt.
 */
#include "pdfium/encodings.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace quorrel::pdfium::encodings {

namespace {

// Codes 0x00 to 0xFF; nullptr where the encoding has no glyph.
constexpr std::array<const char*, 256> kStandard = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x00
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x08
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x10
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x18
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",  // 0x20
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",  // 0x28
    "zero", "one", "two", "three", "four", "five", "six", "seven",  // 0x30
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",  // 0x38
    "at", "A", "B", "C", "D", "E", "F", "G",  // 0x40
    "H", "I", "J", "K", "L", "M", "N", "O",  // 0x48
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 0x50
    "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",  // 0x58
    "quoteleft", "a", "b", "c", "d", "e", "f", "g",  // 0x60
    "h", "i", "j", "k", "l", "m", "n", "o",  // 0x68
    "p", "q", "r", "s", "t", "u", "v", "w",  // 0x70
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", nullptr,  // 0x78
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x80
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x88
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x90
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x98
    nullptr, "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section",  // 0xA0
    "currency", "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl",  // 0xA8
    nullptr, "endash", "dagger", "daggerdbl", "periodcentered", nullptr, "paragraph", "bullet",  // 0xB0
    "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis", "perthousand", nullptr, "questiondown",  // 0xB8
    nullptr, "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent",  // 0xC0
    "dieresis", nullptr, "ring", "cedilla", nullptr, "hungarumlaut", "ogonek", "caron",  // 0xC8
    "emdash", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0xD0
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0xD8
    nullptr, "AE", nullptr, "ordfeminine", nullptr, nullptr, nullptr, nullptr,  // 0xE0
    "Lslash", "Oslash", "OE", "ordmasculine", nullptr, nullptr, nullptr, nullptr,  // 0xE8
    nullptr, "ae", nullptr, nullptr, nullptr, "dotlessi", nullptr, nullptr,  // 0xF0
    "lslash", "oslash", "oe", "germandbls", nullptr, nullptr, nullptr, nullptr,  // 0xF8
};

// Every code from 0x20 up has a name here, unlike in the other two tables: positions such as 0x7F,
// 0x81 and 0x9D hold "bullet". Codes 0xA0 and 0xAD repeat "space" and "hyphen", so they lead to
// U+0020 and U+002D and cannot be told apart from codes 0x20 and 0x2D afterwards. Code 0x27 is
// "quotesingle" and 0x60 is "grave", where kStandard has the curly "quoteright" and "quoteleft".
constexpr std::array<const char*, 256> kWinAnsi = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x00
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x08
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x10
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x18
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",  // 0x20
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",  // 0x28
    "zero", "one", "two", "three", "four", "five", "six", "seven",  // 0x30
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",  // 0x38
    "at", "A", "B", "C", "D", "E", "F", "G",  // 0x40
    "H", "I", "J", "K", "L", "M", "N", "O",  // 0x48
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 0x50
    "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",  // 0x58
    "grave", "a", "b", "c", "d", "e", "f", "g",  // 0x60
    "h", "i", "j", "k", "l", "m", "n", "o",  // 0x68
    "p", "q", "r", "s", "t", "u", "v", "w",  // 0x70
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "bullet",  // 0x78
    "Euro", "bullet", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",  // 0x80
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", "bullet", "Zcaron", "bullet",  // 0x88
    "bullet", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",  // 0x90
    "tilde", "trademark", "scaron", "guilsinglright", "oe", "bullet", "zcaron", "Ydieresis",  // 0x98
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",  // 0xA0
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",  // 0xA8
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",  // 0xB0
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",  // 0xB8
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",  // 0xC0
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",  // 0xC8
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",  // 0xD0
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",  // 0xD8
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",  // 0xE0
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",  // 0xE8
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",  // 0xF0
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",  // 0xF8
};

// Agrees with kWinAnsi from 0x20 to 0x7E and parts from it above: 0xE4 is "perthousand" here,
// "adieresis" in kWinAnsi and absent in kStandard. A wrongly chosen table therefore shows up in
// accented letters and symbols while plain English letters still look right. Gaps such as 0x7F,
// 0xAD and 0xF0 are nullptr, and 0xCA is a second "space".
constexpr std::array<const char*, 256> kMacRoman = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x00
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x08
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x10
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0x18
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",  // 0x20
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",  // 0x28
    "zero", "one", "two", "three", "four", "five", "six", "seven",  // 0x30
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",  // 0x38
    "at", "A", "B", "C", "D", "E", "F", "G",  // 0x40
    "H", "I", "J", "K", "L", "M", "N", "O",  // 0x48
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 0x50
    "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",  // 0x58
    "grave", "a", "b", "c", "d", "e", "f", "g",  // 0x60
    "h", "i", "j", "k", "l", "m", "n", "o",  // 0x68
    "p", "q", "r", "s", "t", "u", "v", "w",  // 0x70
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", nullptr,  // 0x78
    "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute",  // 0x80
    "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave",  // 0x88
    "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",  // 0x90
    "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis",  // 0x98
    "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls",  // 0xA0
    "registered", "copyright", "trademark", "acute", "dieresis", nullptr, "AE", "Oslash",  // 0xA8
    nullptr, "plusminus", nullptr, nullptr, "yen", "mu", nullptr, nullptr,  // 0xB0
    nullptr, nullptr, nullptr, "ordfeminine", "ordmasculine", nullptr, "ae", "oslash",  // 0xB8
    "questiondown", "exclamdown", "logicalnot", nullptr, "florin", nullptr, nullptr, "guillemotleft",  // 0xC0
    "guillemotright", "ellipsis", "space", "Agrave", "Atilde", "Otilde", "OE", "oe",  // 0xC8
    "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide", nullptr,  // 0xD0
    "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright", "fi", "fl",  // 0xD8
    "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex", "Aacute",  // 0xE0
    "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute", "Ocircumflex",  // 0xE8
    nullptr, "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde",  // 0xF0
    "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek", "caron",  // 0xF8
};

// One row of the list that code_point_of searches by halves, so the order of the rows is part of
// its correctness. A name added to an encoding table needs a row here as well, or it will have no
// code point.
struct NamedCodePoint {
  // Ordered by byte value, so capitals come before small letters: "AE" stands before "Aacute", and
  // "Zcaron" before "a". The array's size has to grow with the rows; a size larger than the number
  // of rows would add empty names at the end and break the order.
  std::string_view name;
  // Exactly one code point per name, so the ligature "fi" is U+FB01 and not the two letters f and
  // i. Likewise "mu" is the micro sign U+00B5, not the Greek letter.
  char32_t codePoint;
};

// The names of the tables above with their code points, sorted by name.
constexpr std::array<NamedCodePoint, 228> kNamedCodePoints = {{
    {"A", 0x0041}, {"AE", 0x00C6}, {"Aacute", 0x00C1}, {"Acircumflex", 0x00C2}, {"Adieresis", 0x00C4},
    {"Agrave", 0x00C0}, {"Aring", 0x00C5}, {"Atilde", 0x00C3}, {"B", 0x0042}, {"C", 0x0043}, {"Ccedilla", 0x00C7},
    {"D", 0x0044}, {"E", 0x0045}, {"Eacute", 0x00C9}, {"Ecircumflex", 0x00CA}, {"Edieresis", 0x00CB},
    {"Egrave", 0x00C8}, {"Eth", 0x00D0}, {"Euro", 0x20AC}, {"F", 0x0046}, {"G", 0x0047}, {"H", 0x0048},
    {"I", 0x0049}, {"Iacute", 0x00CD}, {"Icircumflex", 0x00CE}, {"Idieresis", 0x00CF}, {"Igrave", 0x00CC},
    {"J", 0x004A}, {"K", 0x004B}, {"L", 0x004C}, {"Lslash", 0x0141}, {"M", 0x004D}, {"N", 0x004E},
    {"Ntilde", 0x00D1}, {"O", 0x004F}, {"OE", 0x0152}, {"Oacute", 0x00D3}, {"Ocircumflex", 0x00D4},
    {"Odieresis", 0x00D6}, {"Ograve", 0x00D2}, {"Oslash", 0x00D8}, {"Otilde", 0x00D5}, {"P", 0x0050},
    {"Q", 0x0051}, {"R", 0x0052}, {"S", 0x0053}, {"Scaron", 0x0160}, {"T", 0x0054}, {"Thorn", 0x00DE},
    {"U", 0x0055}, {"Uacute", 0x00DA}, {"Ucircumflex", 0x00DB}, {"Udieresis", 0x00DC}, {"Ugrave", 0x00D9},
    {"V", 0x0056}, {"W", 0x0057}, {"X", 0x0058}, {"Y", 0x0059}, {"Yacute", 0x00DD}, {"Ydieresis", 0x0178},
    {"Z", 0x005A}, {"Zcaron", 0x017D}, {"a", 0x0061}, {"aacute", 0x00E1}, {"acircumflex", 0x00E2},
    {"acute", 0x00B4}, {"adieresis", 0x00E4}, {"ae", 0x00E6}, {"agrave", 0x00E0}, {"ampersand", 0x0026},
    {"aring", 0x00E5}, {"asciicircum", 0x005E}, {"asciitilde", 0x007E}, {"asterisk", 0x002A}, {"at", 0x0040},
    {"atilde", 0x00E3}, {"b", 0x0062}, {"backslash", 0x005C}, {"bar", 0x007C}, {"braceleft", 0x007B},
    {"braceright", 0x007D}, {"bracketleft", 0x005B}, {"bracketright", 0x005D}, {"breve", 0x02D8},
    {"brokenbar", 0x00A6}, {"bullet", 0x2022}, {"c", 0x0063}, {"caron", 0x02C7}, {"ccedilla", 0x00E7},
    {"cedilla", 0x00B8}, {"cent", 0x00A2}, {"circumflex", 0x02C6}, {"colon", 0x003A}, {"comma", 0x002C},
    {"copyright", 0x00A9}, {"currency", 0x00A4}, {"d", 0x0064}, {"dagger", 0x2020}, {"daggerdbl", 0x2021},
    {"degree", 0x00B0}, {"dieresis", 0x00A8}, {"divide", 0x00F7}, {"dollar", 0x0024}, {"dotaccent", 0x02D9},
    {"dotlessi", 0x0131}, {"e", 0x0065}, {"eacute", 0x00E9}, {"ecircumflex", 0x00EA}, {"edieresis", 0x00EB},
    {"egrave", 0x00E8}, {"eight", 0x0038}, {"ellipsis", 0x2026}, {"emdash", 0x2014}, {"endash", 0x2013},
    {"equal", 0x003D}, {"eth", 0x00F0}, {"exclam", 0x0021}, {"exclamdown", 0x00A1}, {"f", 0x0066}, {"fi", 0xFB01},
    {"five", 0x0035}, {"fl", 0xFB02}, {"florin", 0x0192}, {"four", 0x0034}, {"fraction", 0x2044}, {"g", 0x0067},
    {"germandbls", 0x00DF}, {"grave", 0x0060}, {"greater", 0x003E}, {"guillemotleft", 0x00AB},
    {"guillemotright", 0x00BB}, {"guilsinglleft", 0x2039}, {"guilsinglright", 0x203A}, {"h", 0x0068},
    {"hungarumlaut", 0x02DD}, {"hyphen", 0x002D}, {"i", 0x0069}, {"iacute", 0x00ED}, {"icircumflex", 0x00EE},
    {"idieresis", 0x00EF}, {"igrave", 0x00EC}, {"j", 0x006A}, {"k", 0x006B}, {"l", 0x006C}, {"less", 0x003C},
    {"logicalnot", 0x00AC}, {"lslash", 0x0142}, {"m", 0x006D}, {"macron", 0x00AF}, {"mu", 0x00B5},
    {"multiply", 0x00D7}, {"n", 0x006E}, {"nine", 0x0039}, {"ntilde", 0x00F1}, {"numbersign", 0x0023},
    {"o", 0x006F}, {"oacute", 0x00F3}, {"ocircumflex", 0x00F4}, {"odieresis", 0x00F6}, {"oe", 0x0153},
    {"ogonek", 0x02DB}, {"ograve", 0x00F2}, {"one", 0x0031}, {"onehalf", 0x00BD}, {"onequarter", 0x00BC},
    {"onesuperior", 0x00B9}, {"ordfeminine", 0x00AA}, {"ordmasculine", 0x00BA}, {"oslash", 0x00F8},
    {"otilde", 0x00F5}, {"p", 0x0070}, {"paragraph", 0x00B6}, {"parenleft", 0x0028}, {"parenright", 0x0029},
    {"percent", 0x0025}, {"period", 0x002E}, {"periodcentered", 0x00B7}, {"perthousand", 0x2030}, {"plus", 0x002B},
    {"plusminus", 0x00B1}, {"q", 0x0071}, {"question", 0x003F}, {"questiondown", 0x00BF}, {"quotedbl", 0x0022},
    {"quotedblbase", 0x201E}, {"quotedblleft", 0x201C}, {"quotedblright", 0x201D}, {"quoteleft", 0x2018},
    {"quoteright", 0x2019}, {"quotesinglbase", 0x201A}, {"quotesingle", 0x0027}, {"r", 0x0072},
    {"registered", 0x00AE}, {"ring", 0x02DA}, {"s", 0x0073}, {"scaron", 0x0161}, {"section", 0x00A7},
    {"semicolon", 0x003B}, {"seven", 0x0037}, {"six", 0x0036}, {"slash", 0x002F}, {"space", 0x0020},
    {"sterling", 0x00A3}, {"t", 0x0074}, {"thorn", 0x00FE}, {"three", 0x0033}, {"threequarters", 0x00BE},
    {"threesuperior", 0x00B3}, {"tilde", 0x02DC}, {"trademark", 0x2122}, {"two", 0x0032}, {"twosuperior", 0x00B2},
    {"u", 0x0075}, {"uacute", 0x00FA}, {"ucircumflex", 0x00FB}, {"udieresis", 0x00FC}, {"ugrave", 0x00F9},
    {"underscore", 0x005F}, {"v", 0x0076}, {"w", 0x0077}, {"x", 0x0078}, {"y", 0x0079}, {"yacute", 0x00FD},
    {"ydieresis", 0x00FF}, {"yen", 0x00A5}, {"z", 0x007A}, {"zcaron", 0x017E}, {"zero", 0x0030},
}};

// Reads the whole string as one hexadecimal number and accepts it only if it is a Unicode scalar
// value. It would take small letters too; the rule about capitals is kept by the callers, which
// run upperHex first.
std::optional<char32_t> hexCodePoint(std::string_view digits) {
  unsigned value = 0;
  // from_chars accepts no leading space, plus sign or 0x prefix, does not depend on the locale,
  // and reports an empty or too large number through its error code instead of wrapping.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // Parsing stops quietly at the first character that is not a digit, so the end has to be
  // compared as well: "12G4" would otherwise pass as 0x12.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // 0x10FFFF is the last Unicode code point, and 0xD800 to 0xDFFF are halves of UTF-16 pairs that
  // stand for no character alone. So "uniD83D" gives nothing, although its digits are well formed.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// Small letters are refused so that an ordinary word is not taken for a number: "uface" would
// otherwise read as U+FACE. An empty string passes, so callers check the length before they rely
// on the answer.
bool upperHex(std::string_view digits) {
  // The ranges are written out because std::isxdigit would also accept a to f.
  return std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

}  // namespace

// Returns a view of a string literal, which lives as long as the program, so the caller may keep
// it without copying. Nothing is returned for an unknown encoding, a code above 0xFF or a code
// without a glyph, and the three cases look the same to the caller.
std::optional<std::string_view> glyph_name(std::string_view encoding, std::uint32_t code) {
  // Tested on the full 32-bit value before it is used as an index. A two-byte code such as 0x141
  // is refused and not cut down to 0x41, which would wrongly give "A".
  if (code > 0xFF) return std::nullopt;
  // The names must match exactly, including case and with no leading slash. Any other encoding
  // leaves the pointer null, and no default table is substituted, so a caller that wants a
  // fallback has to choose it.
  const std::array<const char*, 256>* table = encoding == "StandardEncoding"  ? &kStandard
                                              : encoding == "WinAnsiEncoding" ? &kWinAnsi
                                              : encoding == "MacRomanEncoding" ? &kMacRoman
                                                                               : nullptr;
  // The order matters: the table pointer is tested before it is followed. The second test keeps a
  // null entry away from the string_view below, whose constructor reads up to the terminating NUL.
  if (table == nullptr || (*table)[code] == nullptr) return std::nullopt;
  return std::string_view((*table)[code]);
}

// Tries the list first, then "uni" with four digits, then "u" with four to six. The first form
// that fits decides: if its digits name no valid code point, the result is nullopt and no later
// form is tried.
std::optional<char32_t> code_point_of(std::string_view glyphName) {
  // A binary search, about eight comparisons for 228 rows. The comparison has to be the same byte
  // order the list is sorted by; one that ignored case would miss names.
  const auto found = std::lower_bound(kNamedCodePoints.begin(), kNamedCodePoints.end(), glyphName,
                                      [](const NamedCodePoint& entry, std::string_view name) { return entry.name < name; });
  // lower_bound gives the first row not less than the name, which need not be equal: "Alpha" lands
  // on "Aring". A name past the last row, such as "zeta", gives end(), which must not be read, so
  // that is tested first.
  if (found != kNamedCodePoints.end() && found->name == glyphName) return found->codePoint;
  // Seven characters means exactly four digits, so "uni0041" gives U+0041. A longer name that
  // strings several values together, such as "uni00410042", is not split and gets no code point.
  if (glyphName.size() == 7 && glyphName.starts_with("uni") && upperHex(glyphName.substr(3))) {
    return hexCodePoint(glyphName.substr(3));
  }
  // Five to seven characters leave four to six digits after the "u", enough for code points above
  // 0xFFFF: "u1F600" gives U+1F600. A seven-character "uni" name cannot slip in here, because its
  // "n" is not a hexadecimal digit.
  if (glyphName.size() >= 5 && glyphName.size() <= 7 && glyphName[0] == 'u' && upperHex(glyphName.substr(1))) {
    // Six digits can still be too large: "u110000" has the right shape, but hexCodePoint refuses
    // it as being above 0x10FFFF.
    return hexCodePoint(glyphName.substr(1));
  }
  // Names with a suffix end here as well, since nothing is cut off at a dot: "A.alt" gets no code
  // point even though "A" has one.
  return std::nullopt;
}

}  // namespace quorrel::pdfium::encodings
