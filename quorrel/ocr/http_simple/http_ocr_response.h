// The JSON reply of an OCR server, in either of its two forms, and its words as `OcrResult`s.
//
// Standard: {"results": [item, ...]} where an item is {"text", "bbox": [x0, y0, x1, y1],
// "confidence", "polygon"?: [[x, y] x 4] or null}, or the same values as an array of three or four.
// Compact ("Prod"): {"result": [[points, text, confidence], ...]} with any number of [x, y] points.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel/ocr/ocr_engine.h"

namespace quorrel::ocr::http_simple {

struct HttpOcrResponseItem {
  std::string text;
  std::array<float, 4> bbox{};
  float confidence = 0;
  std::optional<std::array<std::array<float, 2>, 4>> polygon;
};

struct ProdOcrItem {
  std::vector<std::array<float, 2>> points;
  std::string text;
  float confidence = 0;

  // The box of the points (a coordinate that is not a number is passed over; no points give
  // [+inf, +inf, -inf, -inf]), the points as polygon when there are exactly four.
  OcrResult into_ocr_result() const;
};

// A reply that reads: its form and its items already turned into words (a Standard item field for
// field, a compact one through ProdOcrItem::into_ocr_result), in the reply's order, none dropped.
struct HttpOcrResponse {
  enum class Form { Standard, Prod };
  Form form = Form::Standard;
  std::vector<OcrResult> words;

  std::vector<OcrResult> into_results() &&;
};

// A reply that does not read: not JSON (the reader's message with its line and column), or JSON
// of neither form ("data did not match any variant of untagged enum HttpOcrResponse").
class ReplyFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a reply body (text already decoded), turning each item into a word as soon as it is read,
// so that a reply costs a few times its size at most. Throws ReplyFormatError.
HttpOcrResponse parse_http_ocr_response(std::string_view body);

// "OCR server returned unparseable response: {message}; body starts: {first 200 characters}",
// the excerpt's control characters escaped.
std::string unparseable_reply_text(std::string_view message, std::string_view body);

// `text` (well-formed UTF-8) with each C0 and C1 control character and DEL written as \u{hex}, so
// that text a server sent cannot act on a terminal that shows the message.
std::string escape_controls(std::string_view text);

}  // namespace quorrel::ocr::http_simple
