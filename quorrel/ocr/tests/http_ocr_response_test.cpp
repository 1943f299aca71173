// The OCR server's two reply forms, what each item becomes, and the rejections with their texts.
#include "quorrel/ocr/http_simple/http_ocr_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorrel::ocr::http_simple {
namespace {

// Feeds literal reply bodies to parse_http_ocr_response and compares either the words made from
// them or the exact text of the refusal. read goes on through into_results, so it covers the
// conversion of items as well as the parsing, and lets a ReplyFormatError escape into the test.
// rejection catches that error and hands back its text. Tests that care which form was recognised
// look at the parsed reply's form instead. No state is shared between the tests.
std::vector<OcrResult> read(std::string_view body) { return parse_http_ocr_response(body).into_results(); }

// An accepted body yields "(read)", which equals none of the expected messages, so an unwanted
// success shows up as a plain mismatch. Exceptions of other types pass through and fail the test.
std::string rejection(std::string_view body) {
  try {
    parse_http_ocr_response(body);
  } catch (const ReplyFormatError& error) {
    return error.what();
  }
  return "(read)";
}

constexpr std::string_view kUntagged = "data did not match any variant of untagged enum HttpOcrResponse";

TEST(HttpOcrResponse, EmptyListsOfEitherFormGiveNoWords) {
  EXPECT_TRUE(read(R"({"results": []})").empty());
  EXPECT_TRUE(read(R"({"result": []})").empty());
  // The key alone settles the form, since an empty list has no items to judge by.
  EXPECT_EQ(parse_http_ocr_response(R"({"result": []})").form, HttpOcrResponse::Form::Prod);
}

TEST(HttpOcrResponse, StandardItemsFieldForField) {
  const OcrResult plain{"A", {1, 2, 3, 4}, 0.9f, std::nullopt};
  EXPECT_EQ(read(R"({"results": [{"text": "A", "bbox": [1, 2, 3, 4], "confidence": 0.9}]})"),
            std::vector<OcrResult>{plain});
  // An explicit null polygon counts the same as an absent one.
  EXPECT_EQ(read(R"({"results": [{"text": "A", "bbox": [1, 2, 3, 4], "confidence": 0.9, "polygon": null}]})"),
            std::vector<OcrResult>{plain});
  // Other keys, repeated or not, are ignored; the box is neither reordered nor checked.
  const auto withPolygon = read(
      R"({"job": 1, "job": 2, "results": [{"x": 0, "x": 1, "text": "B", "bbox": [9, 8, 1, 0], "confidence": 95,
          "polygon": [[1, 2], [3, 4], [5, 6], [7, 8]]}]} )"
      "\n\t\r ");
  ASSERT_EQ(withPolygon.size(), 1u);
  EXPECT_EQ(withPolygon[0].bbox, (std::array<float, 4>{9, 8, 1, 0}));
  // The confidence is passed on as sent: 95 is neither scaled nor clamped to 0..1.
  EXPECT_EQ(withPolygon[0].confidence, 95.0f);
  EXPECT_EQ(withPolygon[0].polygon,
            (std::array<std::array<float, 2>, 4>{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}}));
  // The same values as an array of three or four.
  EXPECT_EQ(read(R"({"results": [["A", [1, 2, 3, 4], 0.9], ["A", [1, 2, 3, 4], 0.9, null]]})"),
            (std::vector<OcrResult>{plain, plain}));
}

TEST(HttpOcrResponse, CompactItemsBecomeBoxesAndPolygons) {
  const auto four = read(R"({"result": [[[[10, 20], [30, 20], [30, 40], [10, 40]], "Hi", 95]]})");
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0].text, "Hi");
  // The box is the smallest x, smallest y, largest x and largest y of the corners.
  EXPECT_EQ(four[0].bbox, (std::array<float, 4>{10, 20, 30, 40}));
  EXPECT_EQ(four[0].confidence, 95.0f);
  EXPECT_EQ(four[0].polygon, (std::array<std::array<float, 2>, 4>{{{10, 20}, {30, 20}, {30, 40}, {10, 40}}}));

  // The box takes its extremes from different points: x runs from 1 to 5 and y from 2 to 9. An
  // outline needs exactly four points, so three leave it empty.
  const auto three = read(R"({"result": [[[[5, 9], [1, 7], [3, 2]], "x", 0.5]]})");
  EXPECT_EQ(three.at(0).bbox, (std::array<float, 4>{1, 2, 5, 9}));
  EXPECT_FALSE(three.at(0).polygon);

  // With no points nothing narrows the bounds, so the minimums stay at plus infinity and the
  // maximums at minus infinity.
  const auto none = read(R"({"result": [[[], "", 0]]})");
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(none.at(0).bbox, (std::array<float, 4>{inf, inf, -inf, -inf}));

  // A coordinate that is not a number is passed over.
  ProdOcrItem item{{{std::nanf(""), 3}, {2, std::nanf("")}}, "n", 1};
  // Coordinates are skipped one by one, not as whole points: the first point still gives y 3 and
  // the second x 2.
  EXPECT_EQ(item.into_ocr_result().bbox, (std::array<float, 4>{2, 3, 2, 3}));
}

TEST(HttpOcrResponse, NumbersBecomeTheNearest32BitFloat) {
  // 16777217 is not a float; read as an integer it rounds to 16777216, as does the double.
  // 2^63 + 2^39 + 1 as an integer rounds up to 2^63 + 2^40 directly, but down through a double.
  const auto words = read(
      R"({"results": [{"text": "a", "bbox": [16777217, -3, 0.1, 9223372586610589697], "confidence": 1e300}]})");
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].bbox[0], 16777216.0f);
  EXPECT_EQ(words[0].bbox[1], -3.0f);
  EXPECT_EQ(words[0].bbox[2], 0.1f);
  // Floats just above 2^63 are 2^40 apart, so 2^39 is exactly half a step and the final 1 tips it
  // upwards. A double cannot hold that 1, and the tie would then go to the even neighbour, 2^63.
  EXPECT_EQ(words[0].bbox[3], static_cast<float>(9223372586610589697ull));
  // A number beyond the range of a float becomes infinity; it does not make the reply unreadable.
  EXPECT_TRUE(std::isinf(words[0].confidence));
}

TEST(HttpOcrResponse, EitherFormIsTriedAndTheOtherTakesOver) {
  // Both keys: the standard form when its items read, the compact one otherwise.
  const auto both = parse_http_ocr_response(
      R"({"result": [[[], "p", 1]], "results": [{"text": "s", "bbox": [0, 0, 1, 1], "confidence": 1}]})");
  // The standard form wins although "result" comes first in the body.
  EXPECT_EQ(both.form, HttpOcrResponse::Form::Standard);
  // One item without its box and confidence fails the whole standard form.
  const auto fallback = parse_http_ocr_response(R"({"result": [[[], "p", 1]], "results": [{"text": "s"}]})");
  EXPECT_EQ(fallback.form, HttpOcrResponse::Form::Prod);
  // A repeated "results" spoils only its own form.
  EXPECT_EQ(parse_http_ocr_response(R"({"results": [], "results": [], "result": []})").form,
            HttpOcrResponse::Form::Prod);
}

TEST(HttpOcrResponse, ValuesOfNeitherFormAreRejectedWithOneMessage) {
  // Each body is well-formed JSON, so it is the shape that is refused and the message carries no
  // position.
  const char* cases[] = {
      R"({"results": [{"text": "A", "bbox": [1, 2, 3, 4]}]})",                                  // no confidence
      R"({"results": [{"text": "A", "text": "B", "bbox": [1, 2, 3, 4], "confidence": 1}]})",  // repeated key
      R"({"results": [], "results": []})",
      R"({"results": [{"text": "A", "bbox": [1, 2, 3], "confidence": 1}]})",
      R"({"results": [{"text": "A", "bbox": [1, 2, 3, 4], "confidence": "1"}]})",
      R"({"results": [{"text": null, "bbox": [1, 2, 3, 4], "confidence": 1}]})",
      R"({"results": [{"text": "A", "bbox": [1, 2, 3, 4], "confidence": 1, "polygon": [[1, 2]]}]})",
      R"({"results": [["A", [1, 2, 3, 4]]]})",
      R"({"result": [[[], "a", 1, 2]]})",  // compact item of four elements
      R"({"result": [[[[1, 2, 3]], "a", 1]]})",
      R"({"result": {}})",
      R"([])",
      R"("results")",
      R"({})",
  };
  for (const char* body : cases) EXPECT_EQ(rejection(body), kUntagged) << body;
}

TEST(HttpOcrResponse, TextThatIsNotJsonIsRejectedWithTheReadersPosition) {
  // Columns count from 1 and restart on each line. When the text ends too early, the column is
  // that of the last character read: 13 for the 13 characters of the unfinished list, 0 for an
  // empty body.
  const std::pair<const char*, const char*> cases[] = {
      {"<html><body>Bad gateway</body></html>", "expected value at line 1 column 1"},
      {R"({"results": []} x)", "trailing characters at line 1 column 17"},
      {"{\"results\": []}\n\n  []", "trailing characters at line 3 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"results": [)", "EOF while parsing a list at line 1 column 13"},
      {R"({"results")", "EOF while parsing an object at line 1 column 10"},
      {R"({"results" 1})", "expected `:` at line 1 column 12"},
      {R"({"results": [1 2]})", "expected `,` or `]` at line 1 column 16"},
  };
  for (const auto& [body, message] : cases) EXPECT_EQ(rejection(body), message) << body;
}

TEST(HttpOcrResponse, NestingIsBounded) {
  const std::string deep = R"({"x": )" + std::string(127, '[') + std::string(127, ']') + R"(, "results": []})";
  EXPECT_TRUE(read(deep).empty());
  // The limit holds even under a key that is otherwise ignored. The prefix takes 6 columns, so the
  // 128th bracket, the first one too many, stands in column 134.
  const std::string tooDeep = R"({"x": )" + std::string(128, '[') + std::string(128, ']') + "}";
  EXPECT_EQ(rejection(tooDeep), "recursion limit exceeded at line 1 column 134");
}

TEST(HttpOcrResponse, ErrorTextShowsTheFirst200Characters) {
  std::string body = "<html>";
  for (int i = 0; i < 300; ++i) body += "\u00e9";  // two bytes each
  const std::string text = unparseable_reply_text("expected value at line 1 column 1", body);
  // The limit counts characters, not bytes: 6 for the tag leave 194 two-byte letters, 388 bytes in
  // all, and no letter is cut in half.
  EXPECT_EQ(text, "OCR server returned unparseable response: expected value at line 1 column 1; body starts: <html>" +
                      body.substr(6, 194 * 2));
}

}  // namespace
}  // namespace quorrel::ocr::http_simple
