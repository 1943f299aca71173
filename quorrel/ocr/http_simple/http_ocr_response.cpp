#include "quorrel/ocr/http_simple/http_ocr_response.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/unicode/convert.h"
#include "base/unicode/escape.h"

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

std::optional<HttpOcrResponseItem> standardItemOf(const Node& node);
std::optional<ProdOcrItem> prodItemOf(const Node& node);

// The reply read as the reader delivers it. Only one item is held as a tree at a time: each item
// of a "results" or "result" list becomes an OcrResult as soon as it closes, and a form that fails
// drops what it has converted, so reading costs little more than the words themselves. Depths: the
// reply value is 0, its members (the lists) 1, their items 2, the values inside items 3 and deeper.
class ReplyReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // One form's list: seen at all, failed (a second list, a value that is not a list, an item
  // that does not read), and the words of its items so far.
  struct Form {
    bool present = false;
    bool failed = false;
    std::vector<OcrResult> words;

    void fail() {
      failed = true;
      std::vector<OcrResult>().swap(words);
    }
  };
  Form standard;
  Form prod;
  Node::Kind rootKind = Node::Kind::Null;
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
    // Strings matter only inside items; elsewhere they are not even copied.
    if (!inItem()) return scalar(Node(Node::Kind::String));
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
  Form* list_ = nullptr;          // the form whose list is open at depth 1
  Node item_;                     // the item being read (depth 2)
  std::vector<Node*> itemStack_;  // its containers still open; nullptr for one that is not kept
  std::string pendingKey_;

  bool inItem() const { return !itemStack_.empty(); }

  // A value at depth 1: a member of the reply object. A reply key's value opens its form's list.
  void replyMember(Node::Kind kind) {
    if (rootKind != Node::Kind::Object || !isReplyKey(pendingKey_)) return;
    Form& form = pendingKey_ == "results" ? standard : prod;
    if (form.present) {
      // The key came twice: the form reading it fails; the other form is unaffected.
      form.fail();
      return;
    }
    form.present = true;
    if (kind != Node::Kind::Array) {
      form.fail();
      return;
    }
    list_ = &form;
  }

  // Where a value inside the item goes: its slot, or nullptr when it is not kept.
  Node* itemSlot(Node&& node) {
    Node* parent = itemStack_.back();
    if (parent == nullptr) return nullptr;
    if (parent->kind == Node::Kind::Array) {
      parent->items.push_back(std::move(node));
      return &parent->items.back();
    }
    // Only the item object's own keys are read; objects deeper down hold nothing an item uses.
    if (itemStack_.size() != 1 || !isItemKey(pendingKey_)) return nullptr;
    if (parent->member(pendingKey_) != nullptr) {
      parent->repeatedKey = true;
      return nullptr;
    }
    parent->members.emplace_back(std::move(pendingKey_), std::move(node));
    return &parent->members.back().second;
  }

  // The item just read becomes a word of its form, or fails the form.
  void finishItem() {
    itemStack_.clear();
    Form& form = *list_;
    if (!form.failed) {
      std::optional<OcrResult> word;
      if (&form == &standard) {
        if (auto item = standardItemOf(item_)) word = OcrResult{std::move(item->text), item->bbox, item->confidence, item->polygon};
      } else if (auto item = prodItemOf(item_)) {
        word = item->into_ocr_result();
      }
      if (word) {
        form.words.push_back(std::move(*word));
      } else {
        form.fail();
      }
    }
    item_ = Node{};
  }

  bool scalar(Node&& node) {
    const std::size_t depth = openKinds.size();
    if (depth == 0) {
      rootKind = node.kind;
    } else if (depth == 1) {
      replyMember(node.kind);
    } else if (depth == 2 && list_ != nullptr) {
      item_ = std::move(node);
      finishItem();
    } else if (inItem()) {
      itemSlot(std::move(node));
    }
    return true;
  }

  bool open(Node::Kind kind) {
    const std::size_t depth = openKinds.size();
    openKinds.push_back(kind);
    if (openKinds.size() > kMaxDepth) {
      tooDeep = true;
      return false;
    }
    if (depth == 0) {
      rootKind = kind;
    } else if (depth == 1) {
      replyMember(kind);
    } else if (depth == 2 && list_ != nullptr) {
      item_ = Node(kind);
      itemStack_.push_back(list_->failed ? nullptr : &item_);
    } else if (inItem()) {
      itemStack_.push_back(itemSlot(Node(kind)));
    }
    return true;
  }

  bool close() {
    const std::size_t depth = openKinds.size() - 1;  // of the container closing
    openKinds.pop_back();
    if (depth == 2 && list_ != nullptr) {
      finishItem();
    } else if (inItem()) {
      itemStack_.pop_back();
    } else if (depth == 1) {
      list_ = nullptr;
    }
    return true;
  }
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
std::string syntaxMessage(const ReplyReader& builder, std::string_view text) {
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

std::vector<OcrResult> HttpOcrResponse::into_results() && { return std::move(words); }

HttpOcrResponse parse_http_ocr_response(std::string_view body) {
  ReplyReader reader;
  const bool read = nlohmann::json::sax_parse(body.begin(), body.end(), &reader);
  if (reader.tooDeep) {
    throw ReplyFormatError("recursion limit exceeded" + lineAndColumn(body, positionOfDepth(body, kMaxDepth + 1)));
  }
  if (!read || reader.errorPosition) {
    if (!reader.errorPosition) throw ReplyFormatError("expected value" + lineAndColumn(body, 1));
    throw ReplyFormatError(syntaxMessage(reader, body));
  }
  HttpOcrResponse response;
  for (auto [form, state] : {std::pair{HttpOcrResponse::Form::Standard, &reader.standard},
                             std::pair{HttpOcrResponse::Form::Prod, &reader.prod}}) {
    if (!state->present || state->failed) continue;
    response.form = form;
    response.words = std::move(state->words);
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
         "; body starts: " + escape_controls(body.substr(0, end));
}

std::string escape_controls(std::string_view text) {
  namespace unicode = zyvocr::base::unicode;
  return unicode::escapeCharacters(text, {unicode::isControl, unicode::appendBracedHexEscape});
}

}  // namespace quorrel::ocr::http_simple
