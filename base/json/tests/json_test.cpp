// Guards the wire format the desktop app parses and the two decoding messages it shows users.
#include "base/json/json.h"

#include <gtest/gtest.h>

namespace zyvocr::base::json {
namespace {

// One row of the encoding table: encode(value) must equal expected byte for byte, and note names
// the row when it fails.
struct EncodeCase {
  const char* note;
  Value value;
  const char* expected;
};

TEST(JsonEncode, MatchesTheAppsWireFormat) {
  // Rows with objects or arrays start from parsed text; the others are built directly, since
  // parse() would refuse the ill-formed string. That string holds two bad bytes, FF and FE, and
  // each becomes its own U+FFFD instead of the pair collapsing into one. The large unsigned row is
  // the highest 64-bit value, above what a signed 64-bit integer holds, so it must not pass
  // through one.
  const EncodeCase cases[] = {
      {"keys sorted at every level, compact", Value::parse(R"({"b":1,"a":{"d":2,"c":3}})"), R"({"a":{"c":3,"d":2},"b":1})"},
      {"slash escaped", Value("/tmp/zyvocr-1.png"), R"("\/tmp\/zyvocr-1.png")"},
      {"integral double without fraction", Value(773.0), "773"},
      {"negative integral double", Value(-2.0), "-2"},
      {"shortest round trip", Value(0.1), "0.1"},
      {"tiny value keeps exponent form", Value(1e-7), "1e-07"},
      {"control characters", Value(std::string("a\n\t\x01")), R"("a\n\t\u0001")"},
      {"quotes and backslash", Value("say \"hi\" \\"), R"("say \"hi\" \\")"},
      {"non-ASCII written raw", Value("caf\u00e9 \u2019"), "\"caf\u00e9 \u2019\""},
      {"ill-formed UTF-8 becomes U+FFFD", Value(std::string("scan\xff\xfe.png")), "\"scan\uFFFD\uFFFD.png\""},
      {"null, booleans, arrays", Value::parse(R"([null,true,false,[]])"), "[null,true,false,[]]"},
      {"large unsigned", Value(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(encode(c.value), c.expected);
  }
}

// Widening 0.1f to double gives about 0.10000000149, which would be written with all those digits;
// floatValue has to pick the double 0.1 instead. 3.0f also shows that the integral form still
// applies after that step.
TEST(JsonEncode, FloatsUseTheirOwnShortestForm) {
  EXPECT_EQ(encode(floatValue(0.1f)), "0.1");
  EXPECT_EQ(encode(floatValue(0.05f)), "0.05");
  EXPECT_EQ(encode(floatValue(3.0f)), "3");
}

// Infinity sits inside an object here, so the refusal has to reach nested values and not only the
// top one.
TEST(JsonEncode, NonFiniteNumbersAreRefused) {
  EXPECT_THROW(encode(Value(std::nan(""))), EncodingError);
  EXPECT_THROW(encode(Value{{"a", std::numeric_limits<double>::infinity()}}), EncodingError);
}

// A record with three required fields and two optional ones, so that one type reaches the integer,
// float, boolean, string and vector decoders.
struct Sample {
  std::int64_t count = 0;
  float height = 0;
  bool flag = false;
  std::optional<std::string> note;
  std::vector<int> values;

  // Braced initialisers run left to right, so the first bad field in the order count, height,
  // flag, note, values decides which error is thrown. An absent or null "values" becomes an empty
  // vector. A top-level null does not get here, because decode() throws missing before it calls
  // fromJSON.
  static Sample fromJSON(const Value& v) {
    const Object o(v);
    return {o.required<std::int64_t>("count"), o.required<float>("height"), o.required<bool>("flag"),
            o.optional<std::string>("note"), o.optional<std::vector<int>>("values").value_or(std::vector<int>{})};
  }
};

// The message pointers borrow from the two strings at the start of the test below, which must
// outlive the table.
struct DecodeCase {
  const char* note;
  const char* input;
  const char* message;  // nullptr: decodes
};

TEST(JsonDecode, CornersGiveTheTwoMessages) {
  const std::string missing(kMissingMessage);
  const std::string format(kFormatMessage);
  // The numeric rows sit just past a limit: 9223372036854775808 is 2^63, one above the signed
  // 64-bit maximum, and 4294967296 is 2^32, too large for a 32-bit int. 1e40 is a finite double
  // but exceeds the float maximum of about 3.4e38, so only the narrowing check catches it, while
  // 1e400 already fails in parse(). A null "values" is absent, yet a null inside the array is
  // missing, because its elements are plain ints.
  const DecodeCase cases[] = {
      {"all present", R"({"count":1,"height":0.5,"flag":true})", nullptr},
      {"unknown keys ignored", R"({"count":1,"height":0.5,"flag":true,"extra":[1]})", nullptr},
      {"optional null is absent", R"({"count":1,"height":0.5,"flag":true,"note":null})", nullptr},
      {"integral double accepted as integer", R"({"count":2.0,"height":1,"flag":false})", nullptr},
      {"exponent integer accepted", R"({"count":2e0,"height":1,"flag":false})", nullptr},
      {"missing key", R"({"height":0.5,"flag":true})", missing.c_str()},
      {"required null", R"({"count":null,"height":0.5,"flag":true})", missing.c_str()},
      {"fractional integer", R"({"count":2.5,"height":0.5,"flag":true})", format.c_str()},
      {"integer out of range", R"({"count":9223372036854775808,"height":0.5,"flag":true})", format.c_str()},
      {"string for integer", R"({"count":"1","height":0.5,"flag":true})", format.c_str()},
      {"number for boolean", R"({"count":1,"height":0.5,"flag":1})", format.c_str()},
      {"float overflow after narrowing", R"({"count":1,"height":1e40,"flag":true})", format.c_str()},
      {"double overflow", R"({"count":1,"height":1e400,"flag":true})", format.c_str()},
      {"wrong element type", R"({"count":1,"height":0.5,"flag":true,"values":[1,"x"]})", format.c_str()},
      {"array element out of int range", R"({"count":1,"height":0.5,"flag":true,"values":[4294967296]})", format.c_str()},
      {"null array element", R"({"count":1,"height":0.5,"flag":true,"values":[1,null]})", missing.c_str()},
      {"null array", R"({"count":1,"height":0.5,"flag":true,"values":null})", nullptr},
      {"top-level null", "null", missing.c_str()},
      {"top-level array", R"([1,2])", format.c_str()},
      {"white space only", "  \n", format.c_str()},
      {"malformed", R"({"count":1,)", format.c_str()},
      {"trailing garbage", R"({"count":1,"height":0.5,"flag":true} x)", format.c_str()},
      {"comments are not JSON", R"({"count":1,"height":0.5,"flag":true /* c */})", format.c_str()},
      {"invalid UTF-8", "{\"count\":1,\"height\":0.5,\"flag\":true,\"note\":\"\xff\"}", format.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    try {
      // Parsing and decoding share one try block, so a row can expect the same sentence whether
      // the syntax or a field is at fault.
      const Sample s = decode<Sample>(parse(c.input));
      EXPECT_EQ(c.message, nullptr) << "decoded, expected an error";
      (void)s;
    } catch (const DecodingError& e) {
      // Stops before the string comparison when a row that should decode has thrown, and prints
      // the unexpected message.
      ASSERT_NE(c.message, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(JsonDecode, MessagesUseTypographicApostrophe) {
  EXPECT_EQ(std::string(kMissingMessage), "The data couldn\xE2\x80\x99t be read because it is missing.");
  EXPECT_EQ(std::string(kFormatMessage),
            "The data couldn\xE2\x80\x99t be read because it isn\xE2\x80\x99t in the correct format.");
}

}  // namespace
}  // namespace zyvocr::base::json

namespace zyvocr::base::json {
namespace {

// Integer keys of documents that never write integers in float form must refuse 2.0 and 2e0,
// which the lenient integer decoding above accepts.
TEST(JsonDecode, IntegerTokensOnly) {
  // An empty expected value means the input is refused. Both ends of the signed 64-bit range must
  // pass. 9223372036854775808 is still an integer token, so it gets through the token check and
  // has to be stopped by the range limit, whereas 2.0 and 2e0 fail the token check itself.
  const struct {
    const char* input;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"2", 2},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"2.0", std::nullopt},
      {"2e0", std::nullopt},
      {"true", std::nullopt},
      {"\"2\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    try {
      // The path is given by hand because a bare value has no key; the handler below checks that
      // the error carries it.
      const auto v = decode<IntegerToken>(parse(c.input), "count");
      ASSERT_TRUE(c.expected.has_value());
      EXPECT_EQ(v.value, *c.expected);
    } catch (const DecodingError& e) {
      EXPECT_FALSE(c.expected.has_value());
      EXPECT_EQ(e.kind(), DecodingError::Kind::format);
      EXPECT_EQ(e.path(), "count");
    }
  }
}

// A syntax error says where parsing stopped, so a message can point at it without quoting input.
TEST(JsonDecode, SyntaxErrorsCarryTheirByteOffset) {
  // Offsets start at 1, and input that ends too early reports one past its last byte: 1 for the
  // empty text, 4 for the three bytes of "nul". In {"a":1,} the eighth byte is the brace after the
  // comma. The overflowing 1e400 fills bytes 5 to 9 and is reported at its last digit.
  const struct {
    const char* input;
    std::size_t offset;
  } cases[] = {{"", 1}, {"{\"a\":1,}", 8}, {"{} x", 4}, {"nul", 4}, {"[1, 1e400]", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    try {
      parse(c.input);
      ADD_FAILURE() << "parsed";
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.byteOffset(), c.offset);
    }
  }
  // 1.5 is well-formed JSON, so the error comes from the decoder, which knows the path but no
  // position in the text.
  try {
    decode<IntegerToken>(parse("1.5"));
  } catch (const DecodingError& e) {
    EXPECT_FALSE(e.byteOffset().has_value()) << "a type error has a path, not an offset";
  }
}

// Widens each character with one zero byte, before it for big endian and after it for little
// endian, which is correct for ASCII only. The zero is built as std::string(1, '\0') because a
// "\0" literal would convert to an empty string.
std::string utf16(std::string_view ascii, bool bigEndian, bool bom) {
  std::string out;
  if (bom) out += bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
  for (const char c : ascii) {
    out += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
  }
  return out;
}

std::string utf32(std::string_view ascii, bool bigEndian) {
  std::string out;
  for (const char c : ascii) out += bigEndian ? std::string(3, '\0') + c : std::string(1, c) + std::string(3, '\0');
  return out;
}

// UTF-16 and UTF-32 documents must decode like UTF-8 ones, with or without a byte-order mark.
TEST(JsonDecode, DetectsUnicodeEncodings) {
  const std::string doc = R"({"a":[1,"x"]})";
  // Without a byte-order mark the zero pattern decides: the opening brace gives 7B 00 in UTF-16LE,
  // 7B 00 00 00 in UTF-32LE and 00 00 00 7B in UTF-32BE.
  const struct {
    const char* note;
    std::string bytes;
    TextEncoding encoding;
  } cases[] = {
      {"UTF-8", doc, TextEncoding::utf8},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + doc, TextEncoding::utf8},
      {"UTF-16LE", utf16(doc, false, false), TextEncoding::utf16LittleEndian},
      {"UTF-16BE with BOM", utf16(doc, true, true), TextEncoding::utf16BigEndian},
      {"UTF-16LE with BOM", utf16(doc, false, true), TextEncoding::utf16LittleEndian},
      {"UTF-32BE", utf32(doc, true), TextEncoding::utf32BigEndian},
      {"UTF-32LE", utf32(doc, false), TextEncoding::utf32LittleEndian},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(detectEncoding(c.bytes), c.encoding);
    EXPECT_EQ(parseDetectingEncoding(c.bytes), Value::parse(doc));
  }
  // Non-ASCII text survives the conversion: "é" and U+1F600 as UTF-16LE with a surrogate pair.
  const std::string smiley = std::string("\"\0\xE9\0=\xD8\x00\xDE\"\0", 10);
  // The units D83D and DE00 combine as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The explicit
  // length of 10 keeps the embedded zero bytes, at which a plain literal would be cut off.
  EXPECT_EQ(parseDetectingEncoding(smiley), Value("\u00e9\U0001F600"));
  EXPECT_THROW(parseDetectingEncoding(std::string("\"\0\x00\xDE\"\0", 6)), DecodingError) << "lone low surrogate";
  // The extra byte leaves half a UTF-16 code unit at the end.
  EXPECT_THROW(parseDetectingEncoding(utf16(doc, false, false) + "x"), DecodingError) << "odd length";
  // The second big-endian unit is 00 11 00 00, or 0x110000, one past the last code point.
  EXPECT_THROW(parseDetectingEncoding(std::string("\0\0\0\x7B\0\x11\0\0", 8)), DecodingError) << "beyond U+10FFFF";
}

}  // namespace
}  // namespace zyvocr::base::json
