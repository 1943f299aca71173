/*
 * Pins down the PDF value parser and serializer with tables of inputs and exact results, covering
 * refusals and limits as well as accepted text. Most parser rows go through parseOne, which turns
 * a thrown Failure into an empty optional, so one loop can check both outcomes. Serializer tests
 * compare bytes and then feed the output back to the parser. The last test reads the same text
 * through a plain and a shared source and expects equal values.
 */
#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "ZyvOCRHelper/pdf-writer/pdf_limits.h"

namespace zyvocr {
namespace {

using ZyvOCRPdfSyntax::Failure;
using ZyvOCRPdfSyntax::Parser;
using ZyvOCRPdfSyntax::Reference;
using ZyvOCRPdfSyntax::serialize;
using ZyvOCRPdfSyntax::Value;

Value bytes(const std::string& text) { return Value::makeString(text); }

// Reads one value from the start of the text and ignores whatever follows it, so a row that cares
// about leftovers must check the position. On refusal the position is left untouched. Only Failure
// is caught; another exception would escape and fail the test.
std::optional<Value> parseOne(const std::string& text, std::size_t* position = nullptr) {
  Parser parser(text);
  try {
    Value value = parser.value();
    if (position != nullptr) *position = parser.position;
    return value;
  } catch (const Failure&) {
    return std::nullopt;
  }
}

std::string repeated(const std::string& unit, std::size_t count) {
  std::string out;
  for (std::size_t index = 0; index < count; ++index) out += unit;
  return out;
}

// One row: the input, the value it must give (nothing: it must be refused) and, when given, where
// the parser must stand afterwards.
struct ParseCase {
  // An input for which several readings are plausible also gives a position, since the value alone
  // would not show how many bytes were consumed.
  std::string input;
  std::optional<Value> expected;
  std::optional<std::size_t> position = std::nullopt;
};

// Guards the escape, line-end and nesting rules of strings and names, where a lenient parser would
// silently read different bytes than the file holds.
TEST(PdfSyntaxParser, StringsAndNamesDecodeExactly) {
  // An octal escape takes at most three digits, so \1011 is "A" followed by "1", and \777 (511)
  // keeps its low eight bits, 0xFF. A missing last hex digit counts as 0: <ABC> gives AB C0. In
  // the 64-deep row the outermost pair is the delimiter, which leaves 63 pairs as content.
  // Expected strings that contain a zero byte pass their length, because a plain literal would end
  // there.
  const ParseCase cases[] = {
      {"(a(b)c)", bytes("a(b)c")},
      {"(a\\)b)", bytes("a)b")},
      {"(abc", std::nullopt},
      {"(x\\\r\ny)", bytes("xy")},
      {"(x\\\ny)", bytes("xy")},
      {"(x\r\ny)", bytes("x\ny")},
      {"(x\ry)", bytes("x\ny")},
      {"(\\101\\7\\1011)", bytes(std::string("A\x07" "A1"))},
      {"(\\777\\0)", bytes(std::string("\xFF\0", 2))},
      {"(\\n\\r\\t\\b\\f\\q\\\\)", bytes("\n\r\t\b\fq\\")},
      {"(\\", std::nullopt},
      {"<48 65 6C6C 6F>", bytes("Hello")},
      {"<7>", bytes("\x70")},
      {"<ABC>", bytes("\xAB\xC0")},
      {"<>", bytes("")},
      {"<4G>", std::nullopt},
      {"<48", std::nullopt},
      {"<48%>", std::nullopt},
      {"/A#42", Value::makeName("AB")},
      {"/A#4", std::nullopt},
      {"/A#00", std::nullopt},
      {"/ x", Value::makeName(""), 1},
      {"/#E9t#C3#A9", Value::makeName("\xE9t\xC3\xA9")},
      {"/" + std::string(256, 'n'), Value::makeName(std::string(256, 'n'))},
      {"/" + std::string(257, 'n'), std::nullopt},
      {repeated("(", 64) + repeated(")", 64), bytes(repeated("(", 63) + repeated(")", 63))},
      {repeated("(", 65) + repeated(")", 65), std::nullopt},
  };
  for (const ParseCase& row : cases) {
    SCOPED_TRACE(row.input.substr(0, 40));
    std::size_t position = 0;
    const auto parsed = parseOne(row.input, &position);
    // Stops the test on a mismatch, because the checks below dereference both optionals.
    ASSERT_EQ(parsed.has_value(), row.expected.has_value());
    if (parsed) {
      // Comparing the serialized forms first makes a mismatch readable; the next check exercises
      // the equality operator itself.
      EXPECT_EQ(serialize(*parsed), serialize(*row.expected));
      EXPECT_TRUE(*parsed == *row.expected);
      if (row.position) {
        EXPECT_EQ(position, *row.position);
      }
    }
  }
}

// Guards numbers, keywords and the reference lookahead, which must never consume what it does not
// use: "12 0 obj" is the integer 12 followed by more tokens.
TEST(PdfSyntaxParser, NumbersKeywordsAndReferences) {
  // A failed lookahead falls back to the first integer: generation 65536 is out of range, so "12
  // 65536 R" gives 12 and stops at position 2. Object number 0 is different: "0 0 R" is refused
  // outright, though "[0 1]" is fine. Integers beyond 64 bits are refused, not wrapped. Number
  // text may be 256 characters long, so 255 zeros and a 1 parse while one more zero fails. A
  // carriage return alone ends a comment, and a vertical tab does not count as white space.
  const ParseCase cases[] = {
      {"12 0 R", Value::makeReference({12, 0}), 6},
      {"12 0 obj", Value::makeInteger(12), 2},
      {"12 65535 R", Value::makeReference({12, 65535})},
      {"12 65536 R", Value::makeInteger(12), 2},
      {"0 0 R", std::nullopt},
      {"-3 0 R", Value::makeInteger(-3), 2},
      {"7 0", Value::makeInteger(7), 1},
      {"[1 2 R]", Value::makeArray({Value::makeReference({1, 2})})},
      {"[0 1]", Value::makeArray({Value::makeInteger(0), Value::makeInteger(1)})},
      {"+17", Value::makeInteger(17)},
      {"0000000017", Value::makeInteger(17)},
      {"9223372036854775807", Value::makeInteger(std::numeric_limits<std::int64_t>::max())},
      {"-9223372036854775808", Value::makeInteger(std::numeric_limits<std::int64_t>::min())},
      {"9223372036854775808", std::nullopt},
      {"1.", Value::makeReal("1.")},
      {".5", Value::makeReal(".5")},
      {"+.5", Value::makeReal("+.5")},
      {"-3.25", Value::makeReal("-3.25")},
      {"1.2.3", std::nullopt},
      {"1e5", std::nullopt},
      {"--1", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"R", std::nullopt},
      {"obj", std::nullopt},
      {"null", Value::makeNull()},
      {"true", Value::makeBoolean(true)},
      {"false", Value::makeBoolean(false)},
      {"True", std::nullopt},
      {"{", std::nullopt},
      {")", std::nullopt},
      {"%only a comment\n", std::nullopt},
      {"% comment\r 5", Value::makeInteger(5)},
      {"\x0B" "5", std::nullopt},
      {std::string(255, '0') + "1", Value::makeInteger(1)},
      {std::string(256, '0') + "1", std::nullopt},
      {"\xC3\xA9", std::nullopt},
  };
  for (const ParseCase& row : cases) {
    SCOPED_TRACE(row.input.substr(0, 40));
    std::size_t position = 0;
    const auto parsed = parseOne(row.input, &position);
    ASSERT_EQ(parsed.has_value(), row.expected.has_value());
    if (parsed) {
      // Equality of reals depends on their text, so "1." here must come back as "1." and not as
      // "1.0".
      EXPECT_TRUE(*parsed == *row.expected) << serialize(*parsed);
      if (row.position) {
        EXPECT_EQ(position, *row.position);
      }
    }
  }
}

// Guards the container limits at their exact edges: one element more than allowed must fail, the
// allowed count must parse.
TEST(PdfSyntaxParser, ContainerLimitsHoldAtTheirEdges) {
  using Limits = ZyvOCRPdfLimits;
  const auto array = [](std::size_t count) { return "[" + repeated("1 ", count) + "]"; };
  // Each key gets its own number because a repeated key is refused, which would hide the size
  // limit. A count of 2 gives <</k0 1/k1 1>>, where the slash also ends the preceding number.
  const auto dictionary = [](std::size_t count) {
    std::string text = "<<";
    for (std::size_t index = 0; index < count; ++index) text += "/k" + std::to_string(index) + " 1";
    return text + ">>";
  };
  // The value total counts containers too: one outer array, two inner ones, 99,999 nulls and
  // 99,998 nulls make exactly 200,000. One more null crosses the limit. Splitting the nulls over
  // two arrays lets the total be tested apart from the size of a single array.
  const struct {
    std::string name;
    std::string input;
    bool parses;
  } cases[] = {
      {"array at limit", array(Limits::arrayElements), true},
      {"array over limit", array(Limits::arrayElements + 1), false},
      {"dictionary at limit", dictionary(Limits::dictionaryEntries), true},
      {"dictionary over limit", dictionary(Limits::dictionaryEntries + 1), false},
      {"65 nested arrays", repeated("[", 65) + repeated("]", 65), true},
      {"66 nested arrays", repeated("[", 66) + repeated("]", 66), false},
      {"200000 values", "[[" + repeated("null ", 99'999) + "][" + repeated("null ", 99'998) + "]]", true},
      {"200001 values", "[[" + repeated("null ", 99'999) + "][" + repeated("null ", 99'999) + "]]", false},
      {"duplicate key", "<< /A 1 /A 2 >>", false},
      {"key without value", "<< /A >>", false},
      {"tight dictionary", "<</A 1>>", true},
      {"key that is not a name", "<< 1 2 >>", false},
      {"unterminated array", "[1 2", false},
      {"unterminated dictionary", "<< /A 1", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(parseOne(row.input).has_value(), row.parses);
  }
}

// Guards the range bound: the parser must never read at or past `end`, even when the buffer goes
// on with bytes that would complete the value.
TEST(PdfSyntaxParser, NeverReadsPastEnd) {
  // The offsets below index this text: the string fills bytes 0 to 4, the number 6 to 10 and the
  // dictionary 12 to 19. The end is exclusive, so 0 to 4 leaves out the closing parenthesis and 12
  // to 19 leaves out the last angle bracket.
  const std::string data = "(abc) 12345 <</A 1>>";
  EXPECT_THROW(Parser(data, 0, 4).value(), Failure);
  Parser number(data, 6, 9);
  // The range covers bytes 6, 7 and 8, so the number ends at the bound although more digits follow
  // in the buffer.
  EXPECT_TRUE(number.value() == Value::makeInteger(123));
  EXPECT_THROW(Parser(data, 12, 19).value(), Failure);
  // A start beyond the 20 bytes of data must lead to a Failure when a value is requested, not to a
  // read.
  Parser past(data, 50);
  EXPECT_THROW(past.value(), Failure);
  // Keywords and counts are read in sequence from one parser: expect moves past "xref", and
  // unsignedInteger then skips the space and reads 0. A sign is refused, and keywords must match
  // in case.
  Parser tokens("xref 0 1", 0);
  tokens.expect("xref");
  EXPECT_EQ(tokens.unsignedInteger(), 0);
  EXPECT_THROW(Parser("-1").unsignedInteger(), Failure);
  EXPECT_THROW(Parser("XREF").expect("xref"), Failure);
}

// Guards the byte-exact output every PDF reader must accept: names escaped per byte (never as
// UTF-8), keys in unsigned byte order, strings always hexadecimal.
TEST(PdfSyntaxSerializer, WritesCanonicalBytes) {
  // The spacing is part of the contract: an array element is followed by a space, giving "[1 2 ]",
  // while an empty array is "[]". Keys sort as unsigned bytes, with a prefix before the longer
  // key: A, AB, z (7A), then E9. With signed bytes E9 would be negative and come first. In names,
  // delimiters, spaces, the number and percent signs, control bytes and bytes from 7F up become
  // escapes, but "~" and "!" stay as they are.
  const struct {
    Value value;
    std::string expected;
  } cases[] = {
      {Value::makeDictionary({{"Type", Value::makeName("XObject")}, {"Length", Value::makeInteger(12)}}),
       "<< /Length 12 /Type /XObject >>"},
      {Value::makeDictionary({}), "<< >>"},
      {Value::makeArray({Value::makeInteger(1), Value::makeInteger(2)}), "[1 2 ]"},
      {Value::makeArray({}), "[]"},
      {bytes(std::string("\x00\xFF", 2)), "<00FF>"},
      {bytes(""), "<>"},
      {Value::makeName("a b"), "/a#20b"},
      {Value::makeName("\xE9t\xC3\xA9"), "/#E9t#C3#A9"},
      {Value::makeName("#%()/<>[]{}~!"), "/#23#25#28#29#2F#3C#3E#5B#5D#7B#7D~!"},
      {Value::makeName(std::string("\x01\x7F", 2)), "/#01#7F"},
      {Value::makeName(""), "/"},
      {Value::makeDictionary({{"\xE9", Value::makeInteger(2)}, {"z", Value::makeInteger(1)},
                              {"AB", Value::makeNull()}, {"A", Value::makeBoolean(false)}}),
       "<< /A false /AB null /z 1 /#E9 2 >>"},
      {Value::makeReference({12, 0}), "12 0 R"},
      {Value::makeInteger(-42), "-42"},
      {Value::makeReal("+1.50"), "+1.50"},
      {Value::makeReal(612.0), "612.0"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(serialize(row.value), row.expected);
  }
}

// Guards the round trip the writer relies on: every kind written and read back is the same value,
// reals keep their text and names keep their bytes.
TEST(PdfSyntaxSerializer, EveryKindRoundTrips) {
  // The list holds edge values for each kind: the smallest 64-bit integer, reals without a leading
  // or trailing digit, empty containers, and a string with a zero byte, a backslash and both
  // line-end bytes.
  Value::Array all{
      Value::makeBoolean(true),
      Value::makeBoolean(false),
      Value::makeInteger(0),
      Value::makeInteger(std::numeric_limits<std::int64_t>::min()),
      Value::makeReal("-.5"),
      Value::makeReal("3."),
      Value::makeReal("+1.50"),
      Value::makeName("\x01\x80\xFF #/()"),
      Value::makeName(""),
      bytes(std::string("\0(\\)\r\n\xFF", 7)),
      Value::makeArray({}),
      Value::makeDictionary({}),
      Value::makeReference({999'999, 65'535}),
      Value::makeNull(),
  };
  // The same list appears one level down and two levels down, under a key that itself needs
  // escaping, so separators between neighbours and nested containers are tested too.
  const Value nested = Value::makeDictionary({{"All", Value::makeArray(all)},
                                              {"\xFE key", Value::makeArray({Value::makeArray(all)})}});
  for (const Value& value : all) {
    SCOPED_TRACE(serialize(value));
    const auto back = parseOne(serialize(value));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == value);
  }
  const auto back = parseOne(serialize(nested));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == nested);
  EXPECT_EQ(serialize(*back), serialize(nested));

  // Starts from text the serializer would not write itself. The octal escape \051 is a closing
  // parenthesis, so the string holds the bytes 61 29 62 and comes out as <612962>. The reals 1.,
  // -0.50 and +4.25 must keep their spelling through both passes.
  const std::string source = "<< /K [(a\\051b) <0A> 1. -0.50 /N#20x 3 0 R] /M +4.25 >>";
  const auto parsed = parseOne(source);
  ASSERT_TRUE(parsed.has_value());
  const auto again = parseOne(serialize(*parsed));
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(*again == *parsed);
  EXPECT_EQ(serialize(*again), "<< /K [<612962> <0A> 1. -0.50 /N#20x 3 0 R ] /M +4.25 >>");
}

// Guards the difference between identity and structure on the shared handles.
TEST(PdfSyntaxValue, CopiesShareAndQueriesAreTyped) {
  // A copy is the same object as its source, while a twin built separately is only equal in
  // content.
  const Value a = Value::makeArray({Value::makeInteger(1)});
  const Value copy = a;
  const Value twin = Value::makeArray({Value::makeInteger(1)});
  EXPECT_TRUE(copy.isSameObjectAs(a));
  EXPECT_FALSE(twin.isSameObjectAs(a));
  EXPECT_TRUE(twin == a);
  // Reals compare by their text, so two spellings of one number differ; code that wants numeric
  // equality has to compare number() instead.
  EXPECT_FALSE(Value::makeReal("1.0") == Value::makeReal("1."));
  EXPECT_FALSE(Value::makeName("A") == bytes("A"));

  // Typed queries do not convert: a real with a whole value still has no integer, and a name
  // spelled "1" has no number. An empty optional means the kind is different.
  EXPECT_EQ(Value::makeReal("1.0").integer(), std::nullopt);
  EXPECT_EQ(Value::makeInteger(5).integer(), 5);
  EXPECT_EQ(Value::makeInteger(5).reference(), std::nullopt);
  EXPECT_EQ(Value::makeReference({3, 1}).reference(), (Reference{3, 1}));
  EXPECT_TRUE(Value::makeName("Page").isName("Page"));
  EXPECT_FALSE(bytes("Page").isName("Page"));
  // A default-constructed value is null, whereas false is a real value and must not be mistaken
  // for it.
  EXPECT_TRUE(Value().isNull());
  EXPECT_FALSE(Value::makeBoolean(false).isNull());
  EXPECT_EQ(Value::makeReal("+.5").number(), 0.5);
  EXPECT_EQ(Value::makeReal("-3.").number(), -3.0);
  EXPECT_EQ(Value::makeName("1").number(), std::nullopt);
}

// Guards reals written from doubles: never an exponent (PDF has none), always a point, and always
// the same double when read back.
TEST(PdfSyntaxReal, WritesShortestPositionalText) {
  // Small and large magnitudes are the hard rows, since the usual shortest form of 1e-05 or 1e20
  // has an exponent. Whole numbers gain ".0", so that they read back as reals and not as integers.
  const struct {
    double number;
    std::string expected;
  } cases[] = {
      {612, "612.0"},          {595.276, "595.276"},        {0.1, "0.1"},   {1e-05, "0.00001"},
      {-0.5, "-0.5"},          {1e20, "100000000000000000000.0"}, {0, "0.0"},
      {612.0004, "612.0004"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.expected);
    const std::string text = ZyvOCRPdfSyntax::realText(row.number);
    EXPECT_EQ(text, row.expected);
    const auto parsed = parseOne(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->realText(), text);
    // The comparison is exact, with no tolerance, because the text must identify the double
    // uniquely.
    EXPECT_EQ(parsed->number(), row.number);
  }
  // PDF has no notation for these values, so writing them must throw.
  EXPECT_THROW(ZyvOCRPdfSyntax::realText(std::numeric_limits<double>::quiet_NaN()), Failure);
  EXPECT_THROW(ZyvOCRPdfSyntax::realText(std::numeric_limits<double>::infinity()), Failure);
  // A 1 followed by 400 zeros exceeds the largest double, about 1.8e308, and must give nothing
  // instead of infinity.
  EXPECT_EQ(ZyvOCRPdfSyntax::parseRealText("1" + std::string(400, '0') + "."), std::nullopt);
}

}  // namespace
}  // namespace zyvocr

namespace zyvocr {
namespace {

// An array of numbers read over a shared source is kept as its bytes; every query must still see
// the array it stands for, and mixing in any other kind (even late) must give a plain array.
TEST(PdfSyntaxValue, NumberArraysOverASharedSourceBehaveAsArrays) {
  // Mixes the number forms: multiples of 7 are negated and multiples of 5 end in ".5", so the text
  // starts "0.5 1 2 3 4 5.5 6 -7" and index 35 gives "-35.5".
  std::string numbers;
  for (int index = 0; index < 40; ++index) numbers += std::to_string(index % 7 == 0 ? -index : index) + (index % 5 ? " " : ".5 ");
  // A number array kept as bytes counts as one held value. The short array is still stored one by
  // one: itself plus three numbers make 4. The nested row also gives 4: the dictionary, the range
  // under A, the outer array under B and the range inside it. With a reference at the end, the
  // array falls back to its 41 elements plus itself, 42.
  const struct {
    const char* note;
    std::string text;
    std::optional<std::size_t> held;  // values the result holds one by one; none: every value
  } cases[] = {
      {"forty numbers", "[" + numbers + "]", 1},
      {"a name after thirty numbers", "[" + numbers.substr(0, numbers.size() / 2) + "/N " + numbers + "]", {}},
      {"references are not numbers", "[" + numbers + "1 0 R]", {}},
      {"a short array", "[1 2 3]", 4},
      {"nested", "<< /A [" + numbers + "] /B [[" + numbers + "]] >>", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    const auto eager = Parser(c.text).value();
    // Handing over a shared pointer is what allows the parser to keep ranges; the parser built
    // from the plain string above gives the reference result.
    Parser shared(std::make_shared<const std::string>(c.text));
    const Value ranged = shared.value();
    // Equality is checked in both directions because either operand may be the one kept as bytes.
    EXPECT_TRUE(ranged == eager);
    EXPECT_TRUE(eager == ranged);
    EXPECT_EQ(serialize(ranged), serialize(eager));
    EXPECT_EQ(ranged.kind(), eager.kind());
    EXPECT_EQ(shared.heldValues(), c.held.value_or(Parser(c.text).value().array()->size() + 1));
  }
}

}  // namespace
}  // namespace zyvocr
