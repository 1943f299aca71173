// Guards the wire format the desktop app parses and the two decoding messages it shows users.
#include "base/json/json.h"

#include <gtest/gtest.h>

namespace zyvocr::base::json {
namespace {

struct EncodeCase {
  const char* note;
  Value value;
  const char* expected;
};

TEST(JsonEncode, MatchesTheAppsWireFormat) {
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

TEST(JsonEncode, FloatsUseTheirOwnShortestForm) {
  EXPECT_EQ(encode(floatValue(0.1f)), "0.1");
  EXPECT_EQ(encode(floatValue(0.05f)), "0.05");
  EXPECT_EQ(encode(floatValue(3.0f)), "3");
}

TEST(JsonEncode, NonFiniteNumbersAreRefused) {
  EXPECT_THROW(encode(Value(std::nan(""))), EncodingError);
  EXPECT_THROW(encode(Value{{"a", std::numeric_limits<double>::infinity()}}), EncodingError);
}

struct Sample {
  std::int64_t count = 0;
  float height = 0;
  bool flag = false;
  std::optional<std::string> note;
  std::vector<int> values;

  static Sample fromJSON(const Value& v) {
    const Object o(v);
    return {o.required<std::int64_t>("count"), o.required<float>("height"), o.required<bool>("flag"),
            o.optional<std::string>("note"), o.optional<std::vector<int>>("values").value_or(std::vector<int>{})};
  }
};

struct DecodeCase {
  const char* note;
  const char* input;
  const char* message;  // nullptr: decodes
};

TEST(JsonDecode, CornersGiveTheTwoMessages) {
  const std::string missing(kMissingMessage);
  const std::string format(kFormatMessage);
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
      const Sample s = decode<Sample>(parse(c.input));
      EXPECT_EQ(c.message, nullptr) << "decoded, expected an error";
      (void)s;
    } catch (const DecodingError& e) {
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
