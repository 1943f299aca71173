// The content scanner must report every operator with its operands, ignore unknown operators, and
// refuse malformed content instead of guessing, because callers decide from its verdict whether a
// page can safely be rewritten.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <vector>

#include "platform/quartz/content_scanner.h"

namespace {

using zyvocr::platform::quartz::ContentObject;
using zyvocr::platform::quartz::ContentScanner;
using zyvocr::platform::quartz::OperatorTable;

// Records "op:operand-count" for every operator in the table.
std::vector<std::string> trace(const std::string& content, bool* ok = nullptr) {
  std::vector<std::string> seen;
  OperatorTable table;
  for (const char* op : {"q", "Q", "cm", "Tj", "TJ", "Tr", "BI", "Do", "BDC", "gs"}) {
    // op is captured by value because the loop variable changes, while seen is captured by
    // reference so that all callbacks append to one list in content order.
    table.setCallback(op, [&seen, op](ContentScanner& scanner) {
      seen.push_back(std::string(op) + ":" + std::to_string(scanner.operandCount()));
    });
  }
  ContentScanner scanner(content, table);
  const bool result = scanner.scan();
  // The verdict is separate from the trace: operators met before an error may already have been
  // recorded.
  if (ok != nullptr) *ok = result;
  return seen;
}

TEST(ContentScanner, ReportsRegisteredOperatorsWithTheirOperandsAndIgnoresOthers) {
  bool ok = false;
  // BT, Tf, ET, unknownOp and EMC have no callback and leave no entry. Tj:1 also shows that the
  // two operands of the unregistered Tf were dropped, and that an escaped parenthesis and a nested
  // pair stay inside one string. An array or dictionary counts as one operand, so TJ gets 1 and
  // BDC gets 2, its name and its dictionary.
  const auto seen = trace(
      "q 1 0 0 1 .5 -3. cm % comment with ] and )\n"
      "BT /F1 12 Tf (a\\)b(c)) Tj [<414>-20(x)] TJ 3 Tr ET unknownOp /GS0 gs\n"
      "/Span <</MCID 0 /A [1 2 <<>>]>> BDC EMC Q /Im0 Do",
      &ok);
  EXPECT_TRUE(ok);
  const std::vector<std::string> expected{"q:0", "cm:6", "Tj:1", "TJ:1", "Tr:1", "gs:1", "BDC:2", "Q:0", "Do:1"};
  EXPECT_EQ(seen, expected);
}

TEST(ContentScanner, PopsTypedOperands) {
  OperatorTable table;
  std::vector<double> numbers;
  std::optional<std::int64_t> integer;
  std::optional<std::int64_t> realAsInteger;
  std::optional<std::string> string;
  std::optional<std::string> name;
  // The loop tests whether a number is present, not its value, so the zeros among the operands do
  // not end it.
  table.setCallback("cm", [&](ContentScanner& scanner) {
    while (auto number = scanner.popNumber()) numbers.push_back(*number);
  });
  table.setCallback("Tr", [&](ContentScanner& scanner) { integer = scanner.popInteger(); });
  table.setCallback("Tz", [&](ContentScanner& scanner) { realAsInteger = scanner.popInteger(); });
  table.setCallback("Tj", [&](ContentScanner& scanner) { string = scanner.popString(); });
  table.setCallback("Do", [&](ContentScanner& scanner) { name = scanner.popName(); });
  // Tj occurs twice and the second string replaces the first, so the check below sees (\101\n):
  // octal 101 is A, followed by a line feed. In the name, #20 is the hex code of a space.
  ContentScanner scanner("2 0 0 -1.5 +4 .25 cm 3 Tr 3.0 Tz <48 65 6c6C6f7> Tj (\\101\\n) Tj /A#20B Do", table);
  ASSERT_TRUE(scanner.scan());
  // Operands come off the stack last first, so the list is the reverse of the written order.
  EXPECT_EQ(numbers, (std::vector<double>{0.25, 4, -1.5, 0, 0, 2}));
  EXPECT_EQ(integer, 3);
  EXPECT_EQ(realAsInteger, std::nullopt);  // a real is not an integer
  EXPECT_EQ(string, std::string("A\n"));
  EXPECT_EQ(name, std::string("A B"));
}

// The eight keys and values between BI and ID reach the callback as one dictionary, hence BI:1.
// The final Q:0 shows that scanning resumes after the image.
TEST(ContentScanner, InlineImagesAreSkippedWholeAndReportedWithTheirDictionary) {
  bool ok = false;
  const std::string content = std::string("q BI /W 2 /H 1 /BPC 8 /CS /G ID ") + "\x00Q" + "EI\xffq" + " EI Q";
  const auto seen = trace(content, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(seen, (std::vector<std::string>{"q:0", "BI:1", "Q:0"}));
}

// The cases cover containers left open or closed without an opener, dictionaries with a missing
// value or a key that is not a name, operators inside containers, bad hex digits and numbers, and
// inline images without their EI or BI.
TEST(ContentScanner, RefusesMalformedContent) {
  const std::vector<std::string> bad{
      "(unterminated",   "<41 42",        "[1 2",          "<< /A 1",        "<< /A >>",
      "<< 1 2 >>",       "1 2 ]",         "q >> Q",        "<4G>",           ") Tj",
      "{ }",             "1.2.3 Tw",      "--1 Tw",        "BI /W 1 ID xx",  "ID",
      "[ q ]",           "<< /A Q >>",    "12a Tw",        "/A >",
  };
  for (const auto& content : bad) {
    SCOPED_TRACE(content);
    // Starts as true so that the check passes only if the scan itself reports a refusal.
    bool ok = true;
    trace(content, &ok);
    EXPECT_FALSE(ok);
  }
}

TEST(ContentScanner, BoundsNesting) {
  const int limit = zyvocr::platform::quartz::ContentScannerLimits::operandDepth;
  bool ok = false;
  // The limit is inclusive: exactly this many nested arrays pass, and one more below is refused
  // even though its brackets balance.
  trace(std::string(static_cast<std::size_t>(limit), '[') + std::string(static_cast<std::size_t>(limit), ']') + " Do", &ok);
  EXPECT_TRUE(ok);
  trace(std::string(static_cast<std::size_t>(limit) + 1, '[') + std::string(static_cast<std::size_t>(limit) + 1, ']'), &ok);
  EXPECT_FALSE(ok);
  trace(std::string(1'000'000, '['), &ok);  // no stack exhaustion
  EXPECT_FALSE(ok);
}

TEST(PageContents, JoinsDecodedStreamsWithALineFeedAndRefusesUndecodable) {
  QPDF pdf;
  pdf.emptyPDF();
  auto first = QPDFObjectHandle::newStream(&pdf, "q 1 0 0 1 0 0");
  auto second = QPDFObjectHandle::newStream(&pdf, "cm Q");
  auto page = QPDFObjectHandle::newDictionary();
  // The first stream ends in 0 and the second starts with cm. Joined without a separator they
  // would read as 0cm, and the operator would be lost.
  page.replaceKey("/Contents", QPDFObjectHandle::newArray({first, second}));
  EXPECT_EQ(zyvocr::platform::quartz::pageContents(page), std::string("q 1 0 0 1 0 0\ncm Q"));

  // A page without /Contents is valid and blank, so it gives an empty string; nullopt is kept for
  // contents that cannot be read.
  auto empty = QPDFObjectHandle::newDictionary();
  EXPECT_EQ(zyvocr::platform::quartz::pageContents(empty), std::string());

  auto broken = QPDFObjectHandle::newStream(&pdf, "not flate data");
  // The dictionary now claims Flate compression for plain text, so decoding must fail.
  broken.replaceDict(QPDFObjectHandle::parse("<< /Filter /FlateDecode >>"));
  page.replaceKey("/Contents", broken);
  EXPECT_EQ(zyvocr::platform::quartz::pageContents(page), std::nullopt);

  // /Contents has to be a stream or an array of streams; another type is refused, not taken as
  // blank.
  page.replaceKey("/Contents", QPDFObjectHandle::newInteger(3));
  EXPECT_EQ(zyvocr::platform::quartz::pageContents(page), std::nullopt);
}

}  // namespace
