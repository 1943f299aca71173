#include "quorrel/ocr/http_simple/http_ocr_response.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/unicode/convert.h"

namespace quorrel::ocr::http_simple {

namespace {

// Deeper nesting than this is refused, as with the servers' usual JSON libraries.
constexpr std::size_t kMaxDepth = 128;

constexpr std::string_view kUntaggedMessage = "data did not match any variant of untagged enum HttpOcrResponse";

// A JSON value as far as the two reply forms look at it. Values in places neither form reads
// (other keys of the reply or of an item) are parsed but not kept.
struct Node {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
  Node() = default;
  explicit Node(Kind k) : kind(k) {}
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  std::uint64_t unsignedInteger = 0;
  double floating = 0;
  std::string text;
  std::vector<Node> items;
  std::vector<std::pair<std::string, Node>> members;
  // A key this node's form reads came twice.
  bool repeatedKey = false;

  const Node* member(std::string_view key) const {
    for (const auto& [name, value] : members) {
      if (name == key) return &value;
    }
    return nullptr;
  }
};

bool isReplyKey(std::string_view key) { return key == "results" || key == "result"; }
bool isItemKey(std::string_view key) {
  return key == "text" || key == "bbox" || key == "confidence" || key == "polygon";
}

// Builds the kept part of the document from the reader's events. Levels: the reply object is 0,
// its "results"/"result" arrays 1, their items 2, and the values inside items 3 and deeper.
class ReplyBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Node root;
  bool tooDeep = false;
  // The reader's failure: byte position and nlohmann's text; the open containers at that moment.
  std::optional<std::size_t> errorPosition;
  std::string errorText;
  std::vector<Node::Kind> openKinds;

  bool null() override { return scalar(Node{}); }
  bool boolean(bool) override { return scalar(Node(Node::Kind::Boolean)); }
  bool number_integer(number_integer_t value) override {
    Node node(Node::Kind::Integer);
    node.integer = value;
    return scalar(std::move(node));
  }
  bool number_unsigned(number_unsigned_t value) override {
    Node node(Node::Kind::Unsigned);
    node.unsignedInteger = value;
    return scalar(std::move(node));
  }
  bool number_float(number_float_t value, const string_t&) override {
    Node node(Node::Kind::Float);
    node.floating = value;
    return scalar(std::move(node));
  }
  bool string(string_t& value) override {
    Node node(Node::Kind::String);
    node.text = std::move(value);
    return scalar(std::move(node));
  }
  bool binary(binary_t&) override { return scalar(Node{}); }

  bool start_object(std::size_t) override { return open(Node::Kind::Object); }
  bool start_array(std::size_t) override { return open(Node::Kind::Array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    pendingKey_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    errorPosition = position;
    errorText = error.what();
    return false;
  }

 private:
  std::vector<Node*> stack_;  // kept containers still open; nullptr for one that is not kept
  std::string pendingKey_;

  // Where a new value goes: its slot, or nullptr when it is not kept.
  Node* slotFor(Node&& node) {
    if (stack_.empty()) {
      root = std::move(node);
      return &root;
    }
    Node* parent = stack_.back();
    if (parent == nullptr) return nullptr;
    if (parent->kind == Node::Kind::Array) {
      parent->items.push_back(std::move(node));
      return &parent->items.back();
    }
    const std::size_t level = stack_.size() - 1;
    const bool kept = (level == 0 && isReplyKey(pendingKey_)) || (level == 2 && isItemKey(pendingKey_));
    if (!kept) return nullptr;
    if (parent->member(pendingKey_) != nullptr) {
      if (level == 0) {
        // The form reading that key fails; the other key's form is unaffected.
        repeatedReplyKeys_.push_back(pendingKey_);
      } else {
        parent->repeatedKey = true;
      }
      return nullptr;
    }
    parent->members.emplace_back(std::move(pendingKey_), std::move(node));
    return &parent->members.back().second;
  }

  bool scalar(Node&& node) {
    slotFor(std::move(node));
    return true;
  }

  bool open(Node::Kind kind) {
    openKinds.push_back(kind);
    if (openKinds.size() > kMaxDepth) {
      tooDeep = true;
      return false;
    }
    stack_.push_back(stack_.empty() || stack_.back() != nullptr ? slotFor(Node(kind)) : nullptr);
    return true;
  }

  bool close() {
    openKinds.pop_back();
    stack_.pop_back();
    return true;
  }

 public:
  std::vector<std::string> repeatedReplyKeys_;
};

// Line and column (both from 1) of the byte before `position`, as JSON readers report them.
std::string lineAndColumn(std::string_view text, std::size_t position) {
  const std::size_t end = std::min(position, text.size());
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i + 1 < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  const std::size_t column = end > lineStart ? end - lineStart : 0;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The byte position just past the bracket that opens nesting level `depth`.
std::size_t positionOfDepth(std::string_view text, std::size_t depth) {
  std::size_t level = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++level == depth) return i + 1;
    } else if (c == ']' || c == '}') {
      --level;
    }
  }
  return text.size();
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The reader's failure in the wording servers' JSON libraries use.
std::string syntaxMessage(const ReplyBuilder& builder, std::string_view text) {
  const std::string& what = builder.errorText;
  const std::size_t position = *builder.errorPosition;
  std::string message;
  // nlohmann's texts: "unexpected end of input" when the text ends early, "...; expected end of
  // input" when something follows the value.
  const bool atEnd = position > text.size() || contains(what, "unexpected end of input");
  if (contains(what, "missing closing quote")) {
    message = "EOF while parsing a string";
  } else if (atEnd) {
    const auto open = builder.openKinds;
    message = open.empty()                          ? "EOF while parsing a value"
              : open.back() == Node::Kind::Array    ? "EOF while parsing a list"
                                                    : "EOF while parsing an object";
  } else if (contains(what, "expected end of input")) {
    message = "trailing characters";
  } else if (contains(what, "control character")) {
    message = "control character (\\u0000-\\u001F) found while parsing a string";
  } else if (contains(what, "escape") || contains(what, "surrogate") || contains(what, "\\u")) {
    message = "invalid escape";
  } else if (contains(what, "while parsing object key")) {
    message = "key must be a string";
  } else if (contains(what, "while parsing object separator")) {
    message = "expected `:`";
  } else if (contains(what, "while parsing object")) {
    message = "expected `,` or `}`";
  } else if (contains(what, "while parsing array")) {
    message = "expected `,` or `]`";
  } else if (contains(what, "invalid number")) {
    message = "invalid number";
  } else {
    message = "expected value";
  }
  return message + lineAndColumn(text, position);
}

// A number as a 32-bit float: integers convert directly, other numbers through their double.
std::optional<float> numberOf(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Integer:
      return static_cast<float>(node.integer);
    case Node::Kind::Unsigned:
      return static_cast<float>(node.unsignedInteger);
    case Node::Kind::Float:
      return static_cast<float>(node.floating);
    default:
      return std::nullopt;
  }
}

std::optional<std::array<float, 2>> pointOf(const Node& node) {
  if (node.kind != Node::Kind::Array || node.items.size() != 2) return std::nullopt;
  const auto x = numberOf(node.items[0]);
  const auto y = numberOf(node.items[1]);
  if (!x || !y) return std::nullopt;
  return std::array<float, 2>{*x, *y};
}

std::optional<std::array<float, 4>> bboxOf(const Node& node) {
  if (node.kind != Node::Kind::Array || node.items.size() != 4) return std::nullopt;
  std::array<float, 4> box{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto value = numberOf(node.items[i]);
    if (!value) return std::nullopt;
    box[i] = *value;
  }
  return box;
}

// The polygon value: nothing for null; a failure (outer nothing) for anything but four points.
std::optional<std::optional<std::array<std::array<float, 2>, 4>>> polygonOf(const Node* node) {
  using Polygon = std::array<std::array<float, 2>, 4>;
  if (node == nullptr || node->kind == Node::Kind::Null) return std::optional<Polygon>{};
  if (node->kind != Node::Kind::Array || node->items.size() != 4) return std::nullopt;
  Polygon polygon{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto point = pointOf(node->items[i]);
    if (!point) return std::nullopt;
    polygon[i] = *point;
  }
  return std::optional<Polygon>{polygon};
}

std::optional<HttpOcrResponseItem> standardItemOf(const Node& node) {
  const Node* text = nullptr;
  const Node* bbox = nullptr;
  const Node* confidence = nullptr;
  const Node* polygon = nullptr;
  if (node.kind == Node::Kind::Object) {
    if (node.repeatedKey) return std::nullopt;
    text = node.member("text");
    bbox = node.member("bbox");
    confidence = node.member("confidence");
    polygon = node.member("polygon");
  } else if (node.kind == Node::Kind::Array && (node.items.size() == 3 || node.items.size() == 4)) {
    text = &node.items[0];
    bbox = &node.items[1];
    confidence = &node.items[2];
    if (node.items.size() == 4) polygon = &node.items[3];
  } else {
    return std::nullopt;
  }
  if (text == nullptr || text->kind != Node::Kind::String || bbox == nullptr || confidence == nullptr) {
    return std::nullopt;
  }
  const auto box = bboxOf(*bbox);
  const auto score = numberOf(*confidence);
  const auto outline = polygonOf(polygon);
  if (!box || !score || !outline) return std::nullopt;
  return HttpOcrResponseItem{text->text, *box, *score, *outline};
}

std::optional<ProdOcrItem> prodItemOf(const Node& node) {
  if (node.kind != Node::Kind::Array || node.items.size() != 3) return std::nullopt;
  const Node& points = node.items[0];
  const Node& text = node.items[1];
  const auto confidence = numberOf(node.items[2]);
  if (points.kind != Node::Kind::Array || text.kind != Node::Kind::String || !confidence) return std::nullopt;
  ProdOcrItem item;
  for (const Node& entry : points.items) {
    const auto point = pointOf(entry);
    if (!point) return std::nullopt;
    item.points.push_back(*point);
  }
  item.text = text.text;
  item.confidence = *confidence;
  return item;
}

// The items of the array under `key` when the whole form reads; nothing otherwise.
template <class Item, class Read>
std::optional<std::vector<Item>> formItems(const Node& root, const std::vector<std::string>& repeated,
                                           std::string_view key, Read read) {
  if (root.kind != Node::Kind::Object) return std::nullopt;
  for (const auto& name : repeated) {
    if (name == key) return std::nullopt;
  }
  const Node* list = root.member(key);
  if (list == nullptr || list->kind != Node::Kind::Array) return std::nullopt;
  std::vector<Item> items;
  items.reserve(list->items.size());
  for (const Node& entry : list->items) {
    auto item = read(entry);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace

OcrResult ProdOcrItem::into_ocr_result() const {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  std::array<float, 4> box{kInfinity, kInfinity, -kInfinity, -kInfinity};
  for (const auto& [x, y] : points) {
    // fmin/fmax pass over a coordinate that is not a number.
    box[0] = std::fmin(box[0], x);
    box[1] = std::fmin(box[1], y);
    box[2] = std::fmax(box[2], x);
    box[3] = std::fmax(box[3], y);
  }
  OcrResult result{text, box, confidence, std::nullopt};
  if (points.size() == 4) result.polygon = std::array<std::array<float, 2>, 4>{points[0], points[1], points[2], points[3]};
  return result;
}

std::vector<OcrResult> HttpOcrResponse::into_results() const {
  std::vector<OcrResult> out;
  if (form == Form::Standard) {
    out.reserve(results.size());
    for (const auto& item : results) out.push_back({item.text, item.bbox, item.confidence, item.polygon});
  } else {
    out.reserve(result.size());
    for (const auto& item : result) out.push_back(item.into_ocr_result());
  }
  return out;
}

HttpOcrResponse parse_http_ocr_response(std::string_view body) {
  ReplyBuilder builder;
  const bool read = nlohmann::json::sax_parse(body.begin(), body.end(), &builder);
  if (builder.tooDeep) {
    throw ReplyFormatError("recursion limit exceeded" + lineAndColumn(body, positionOfDepth(body, kMaxDepth + 1)));
  }
  if (!read || builder.errorPosition) {
    if (!builder.errorPosition) throw ReplyFormatError("expected value" + lineAndColumn(body, 1));
    throw ReplyFormatError(syntaxMessage(builder, body));
  }
  HttpOcrResponse response;
  if (auto items = formItems<HttpOcrResponseItem>(builder.root, builder.repeatedReplyKeys_, "results", standardItemOf)) {
    response.form = HttpOcrResponse::Form::Standard;
    response.results = std::move(*items);
    return response;
  }
  if (auto items = formItems<ProdOcrItem>(builder.root, builder.repeatedReplyKeys_, "result", prodItemOf)) {
    response.form = HttpOcrResponse::Form::Prod;
    response.result = std::move(*items);
    return response;
  }
  throw ReplyFormatError(std::string(kUntaggedMessage));
}

std::string unparseable_reply_text(std::string_view message, std::string_view body) {
  // The first 200 characters: cut after the 200th code point (the body is well-formed UTF-8).
  std::size_t end = 0;
  for (int count = 0; count < 200 && end < body.size(); ++count) {
    zyvocr::base::unicode::decodeUTF8(body, end);
  }
  return "OCR server returned unparseable response: " + std::string(message) +
         "; body starts: " + std::string(body.substr(0, end));
}

std::string lossy_utf8(std::string_view bytes) {
  if (zyvocr::base::unicode::isValidUTF8(bytes)) return std::string(bytes);
  return zyvocr::base::unicode::fromCodePoints(zyvocr::base::unicode::toCodePoints(bytes));
}

}  // namespace quorrel::ocr::http_simple
