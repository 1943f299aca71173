// A scanner over PDF content streams: it lexes the bytes into operands and operators and, for each
// operator registered in an OperatorTable, calls its callback with the operands on a stack. The
// stack is cleared after every operator, registered or not. Unknown operators are ignored, and the
// content of Form XObjects, patterns and annotations is never entered.
//
// scan() answers false when the content cannot be lexed: an unterminated string, array, dictionary
// or hexadecimal string, an inline image without EI, a stray "]", ">>", ")", "{" or "}", a number
// token that is not a number, or a bound of ContentScannerLimits passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPDFObjectHandle;

namespace zyvocr::platform::quartz {

struct ContentScannerLimits {
  // Arrays and dictionaries nest at most this deep among the operands.
  static constexpr int operandDepth = 64;
  // Operands waiting on the stack for one operator (a content stream may not grow it without end).
  static constexpr std::size_t operandStack = 100'000;
  // Decoded bytes of all content streams of one page together.
  static constexpr std::size_t pageContentBytes = 268'435'456;  // 256 MiB
};

struct ContentEntry;

// One operand. Arrays and dictionaries keep their elements; names and strings their decoded bytes.
struct ContentObject {
  enum class Kind { null, boolean, integer, real, name, string, array, dictionary };
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;  // name (without "/", #xx decoded) or string
  std::vector<ContentObject> elements;                          // array
  std::vector<ContentEntry> entries;  // dictionary, in written order
};

struct ContentEntry {
  std::string key;
  ContentObject value;
};

class ContentScanner;
using OperatorCallback = std::function<void(ContentScanner&)>;

// Operator name to callback.
class OperatorTable {
 public:
  void setCallback(std::string op, OperatorCallback callback) { callbacks_[std::move(op)] = std::move(callback); }
  const OperatorCallback* find(std::string_view op) const;

 private:
  std::map<std::string, OperatorCallback, std::less<>> callbacks_;
};

class ContentScanner {
 public:
  ContentScanner(std::string_view content, const OperatorTable& table) : content_(content), table_(table) {}

  // Lexes the whole content once, calling callbacks; false when the content is malformed. A
  // callback may stop the scan early with stop(); the result is then true.
  bool scan();
  void stop() { stopped_ = true; }

  // Operand access from inside a callback: each pops the top operand when it has the asked kind;
  // nothing (and the operand is still popped) otherwise, or when the stack is empty.
  std::optional<ContentObject> popObject();
  std::optional<std::int64_t> popInteger();
  // An integer or a real.
  std::optional<double> popNumber();
  std::optional<std::string> popName();
  std::optional<std::string> popString();
  std::optional<std::vector<ContentObject>> popArray();
  std::optional<ContentObject> popDictionary();
  std::size_t operandCount() const { return stack_.size(); }

 private:
  enum class Step { object, op, end };
  // Reads one operand or operator at the cursor; throws on malformed content.
  Step next(ContentObject& object, std::string& op, int depth);
  void skipSpace();
  ContentObject literalString();
  ContentObject hexString();
  ContentObject name();
  ContentObject number(std::string_view token);
  void inlineImage();

  std::string_view content_;
  const OperatorTable& table_;
  std::size_t position_ = 0;
  std::vector<ContentObject> stack_;
  bool stopped_ = false;
};

// The decoded bytes of a page's content streams (a stream or an array of streams under
// /Contents), joined with one line feed. Nothing when a stream cannot be decoded, /Contents has
// another shape, or the bytes pass ContentScannerLimits::pageContentBytes. A page without
// /Contents has empty content.
std::optional<std::string> pageContents(const QPDFObjectHandle& page);

}  // namespace zyvocr::platform::quartz
