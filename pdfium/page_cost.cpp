#include "pdfium/page_cost.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <array>
#include <limits>
#include <map>
#include <optional>
#include <vector>
#include <set>
#include <stdexcept>
#include <string>

#include "pdfium/page_limits.h"

namespace quorrel::pdfium {

namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// Forms and glyph procedures nested deeper than this are not followed: PDFium stops at 40 levels
// of forms, and at 64 of drawing.
constexpr int kMaxNesting = 64;
// The most decoded content one page's count reads, a stream read again for every set of resources
// it is drawn with: past it the page counts as too large (a page within kMaxPageContentBytes
// reads each stream once for the resources of every form that draws it without its own).
constexpr std::uint64_t kMaxCountedBytes = 4 * kMaxPageContentBytes;
// The most a ToUnicode map may decode to before it counts as mapping each code to a whole page
// of text; the largest CJK maps are about 2 MB.
constexpr std::uint64_t kMaxToUnicodeBytes = 16U << 20;
// A font whose ToUnicode map cannot be read counts as mapping each code to this many units, so
// that a page of it is refused rather than given to PDFium unbounded.
constexpr std::uint64_t kUnreadableMapUnits = kMaxPageTextCharacters;

std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return a > kSaturated - b ? kSaturated : a + b; }

// Keeps decoded bytes, up to `limit`; past it the decoding is stopped by throwing.
class Collected : public Pipeline {
 public:
  explicit Collected(std::uint64_t limit) : Pipeline("collected", nullptr), limit_(limit) {}
  void write(unsigned char const* data, size_t length) override {
    if (length > limit_ - bytes.size()) {
      exceeded = true;
      throw std::length_error("stream data past the bound");
    }
    bytes.append(reinterpret_cast<const char*>(data), length);
  }
  void finish() override {}
  std::string bytes;
  bool exceeded = false;

 private:
  std::uint64_t limit_;
};

// Decodes a stream, up to `limit` bytes, and hands its tokens to `filter`: as much as decodes when
// its filters fail part way, as PDFium reads what it can. Answers the bytes decoded; false in
// `within` when the stream decodes past `limit`.
std::uint64_t tokenize(QPDFObjectHandle stream, QPDFObjectHandle::TokenFilter& filter, std::uint64_t limit, bool& within) {
  Collected collected(limit);
  try {
    stream.pipeStreamData(&collected, nullptr, 0, qpdf_dl_specialized, true);
  } catch (const std::exception&) {
    // Past the bound, or undecodable from here on.
  }
  within = !collected.exceeded;
  Pl_QPDFTokenizer tokens("tokens", &filter);
  tokens.write(reinterpret_cast<const unsigned char*>(collected.bytes.data()), collected.bytes.size());
  tokens.finish();
  return collected.bytes.size();
}

// What a content stream does that costs: the operators that draw forms, select fonts and show
// text, and those that save and restore the font with the graphics state. Gathered while the
// stream decodes and acted on afterwards, as acting reads other streams through the same file.
struct ContentEvent {
  enum class Kind { paint, font, show, save, restore } kind;
  std::string operand;  // the XObject or font name; the shown bytes
};

class ContentEvents : public QPDFObjectHandle::TokenFilter {
 public:
  explicit ContentEvents(std::vector<ContentEvent>& events) : events_(events) {}
  void handleToken(QPDFTokenizer::Token const& token) override {
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_space || type == QPDFTokenizer::tt_comment) return;
    if (type == QPDFTokenizer::tt_string) shown_ += token.getValue();
    if (type != QPDFTokenizer::tt_word) {
      operands_[0] = operands_[1];
      operands_[1] = token;
      return;
    }
    const std::string& op = token.getValue();
    if (op == "Do" && operands_[1].getType() == QPDFTokenizer::tt_name) {
      events_.push_back({ContentEvent::Kind::paint, operands_[1].getValue()});
    } else if (op == "Tf" && operands_[0].getType() == QPDFTokenizer::tt_name) {
      events_.push_back({ContentEvent::Kind::font, operands_[0].getValue()});
    } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
      events_.push_back({ContentEvent::Kind::show, shown_});
    } else if (op == "q") {
      events_.push_back({ContentEvent::Kind::save, {}});
    } else if (op == "Q") {
      events_.push_back({ContentEvent::Kind::restore, {}});
    }
    operands_[0] = operands_[1] = QPDFTokenizer::Token();
    shown_.clear();
  }

 private:
  std::vector<ContentEvent>& events_;
  QPDFTokenizer::Token operands_[2];
  std::string shown_;  // the strings among the operator's operands, arrays included
};

// The longest destination of a ToUnicode map's bfchar and bfrange entries, in bytes.
class LongestDestination : public QPDFObjectHandle::TokenFilter {
 public:
  void handleToken(QPDFTokenizer::Token const& token) override {
    switch (token.getType()) {
      case QPDFTokenizer::tt_word:
        if (token.getValue() == "beginbfchar") mode_ = Mode::chars;
        else if (token.getValue() == "beginbfrange") mode_ = Mode::ranges;
        else if (token.getValue() == "endbfchar" || token.getValue() == "endbfrange") mode_ = Mode::none;
        position_ = 0;
        break;
      case QPDFTokenizer::tt_array_open: inArray_ = true; break;
      case QPDFTokenizer::tt_array_close:
        inArray_ = false;
        ++position_;
        break;
      case QPDFTokenizer::tt_string: {
        const bool destination = inArray_ || (mode_ == Mode::chars && position_ % 2 == 1) ||
                                 (mode_ == Mode::ranges && position_ % 3 == 2);
        if (mode_ != Mode::none && destination && token.getValue().size() > longest) longest = token.getValue().size();
        if (!inArray_) ++position_;
        break;
      }
      default: break;
    }
  }
  std::size_t longest = 0;

 private:
  enum class Mode { none, chars, ranges } mode_ = Mode::none;
  std::uint64_t position_ = 0;
  bool inArray_ = false;
};

std::string nameOf(QPDFObjectHandle object) { return object.isName() ? object.getName() : std::string(); }

bool isForm(QPDFObjectHandle object) { return object.isStream() && nameOf(object.getDict().getKey("/Subtype")) == "/Form"; }

// A resource dictionary and the object that identifies it: itself when indirect, else its holder.
struct Scope {
  QPDFObjectHandle resources;
  QPDFObjGen key;
};

Scope scopeOf(QPDFObjectHandle holder, Scope outer) {
  QPDFObjectHandle own = holder.isStream() ? holder.getDict().getKey("/Resources") : holder.getKey("/Resources");
  if (!own.isDictionary()) return outer;
  return {own, own.isIndirect() ? own.getObjGen() : holder.getObjGen()};
}

// The page cost of one content stream run with one scope.
struct Run {
  PageCost cost;
  bool complete = true;  // false when a cycle or the nesting bound cut it short: not kept
};

struct OverBudget {};

}  // namespace

struct PageCostCounter::State {
  std::map<std::pair<QPDFObjGen, QPDFObjGen>, PageCost> runs;
  std::set<std::pair<QPDFObjGen, QPDFObjGen>> open;
  std::map<QPDFObjGen, std::uint64_t> mapUnits;  // per ToUnicode stream
  std::uint64_t countedBytes = 0;                // of the page being counted

  std::uint64_t unitsPerCode(QPDFObjectHandle font) {
    QPDFObjectHandle map = font.isDictionary() ? font.getKey("/ToUnicode") : QPDFObjectHandle::newNull();
    if (!map.isStream()) return 1;
    const auto known = mapUnits.find(map.getObjGen());
    if (known != mapUnits.end()) return known->second;
    LongestDestination longest;
    bool within = false;
    tokenize(map, longest, kMaxToUnicodeBytes, within);
    const std::uint64_t units = within ? std::max<std::uint64_t>(1, (longest.longest + 1) / 2) : kUnreadableMapUnits;
    mapUnits.emplace(map.getObjGen(), units);
    return units;
  }

  // The glyph procedures of a Type3 font: by code, those its encoding's /Differences name (the
  // last name given a code wins), and all of them. Read once per font: a page shows its fonts in
  // many runs, and walking /Differences again for each code of each run cost a pdfTeX book of
  // Type3 fonts two fifths of its extraction.
  struct Procedures {
    std::array<bool, 256> named{};
    std::array<QPDFObjectHandle, 256> byCode;
    bool allRead = false;
    std::vector<QPDFObjectHandle> all;
  };
  std::map<QPDFObjGen, Procedures> type3Procedures;  // per indirect font

  static void readNamed(QPDFObjectHandle font, QPDFObjectHandle procedures, Procedures& into) {
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    QPDFObjectHandle differences = encoding.isDictionary() ? encoding.getKey("/Differences") : QPDFObjectHandle::newNull();
    if (!differences.isArray()) return;
    std::array<std::string, 256> names;
    long long next = -1;
    for (int i = 0; i < differences.getArrayNItems(); ++i) {
      QPDFObjectHandle item = differences.getArrayItem(i);
      if (item.isInteger()) {
        next = item.getIntValue();
      } else if (item.isName()) {
        if (next >= 0 && next < 256) names[static_cast<std::size_t>(next)] = item.getName();
        ++next;
      }
    }
    for (std::size_t code = 0; code < names.size(); ++code) {
      if (names[code].empty()) continue;
      into.named[code] = true;
      into.byCode[code] = procedures.getKey(names[code]);
    }
  }

  // The glyph procedure a Type3 font draws for `code`: through its encoding's /Differences, else
  // any of its procedures, the costliest standing for the unknown one.
  std::vector<QPDFObjectHandle> proceduresFor(QPDFObjectHandle font, unsigned char code) {
    QPDFObjectHandle procedures = font.getKey("/CharProcs");
    if (!procedures.isDictionary()) return {};
    Procedures direct;
    Procedures* read = &direct;
    if (font.isIndirect()) {
      const auto [at, added] = type3Procedures.try_emplace(font.getObjGen());
      read = &at->second;
      if (added) readNamed(font, procedures, *read);
    } else {
      readNamed(font, procedures, direct);
    }
    if (read->named[code]) return {read->byCode[code]};
    if (!read->allRead) {
      read->allRead = true;
      for (const std::string& key : procedures.getKeys()) read->all.push_back(procedures.getKey(key));
    }
    return read->all;
  }

  Run run(QPDFObjectHandle stream, const Scope& scope, int depth) {
    if (!stream.isStream() || depth > kMaxNesting) return {{}, depth <= kMaxNesting};
    const auto key = std::make_pair(stream.getObjGen(), scope.key);
    if (const auto known = runs.find(key); known != runs.end()) return {known->second, true};
    // PDFium does not draw a form inside itself.
    if (!open.insert(key).second) return {{}, false};
    Run result;
    try {
      result = runContent({stream}, scope, depth);
    } catch (...) {
      open.erase(key);
      throw;
    }
    open.erase(key);
    if (result.complete) runs.emplace(key, result.cost);
    return result;
  }

  // Content streams run one after the other as one content, as PDFium reads a page's: a font
  // selected in one is in use in the next.
  Run runContent(const std::vector<QPDFObjectHandle>& streams, const Scope& scope, int depth) {
    std::vector<ContentEvent> events;
    ContentEvents filter(events);
    Run result;
    for (QPDFObjectHandle stream : streams) {
      if (!stream.isStream()) continue;
      bool within = false;
      const std::uint64_t bytes = tokenize(stream, filter, kMaxPageContentBytes, within);
      countedBytes = plus(countedBytes, bytes);
      if (!within || countedBytes > kMaxCountedBytes) throw OverBudget{};
      result.cost.loadBytes = result.cost.drawnBytes = plus(result.cost.loadBytes, bytes);
    }
    QPDFObjectHandle font = QPDFObjectHandle::newNull();
    std::vector<QPDFObjectHandle> savedFonts;
    for (const ContentEvent& event : events) {
      switch (event.kind) {
        case ContentEvent::Kind::save: savedFonts.push_back(font); break;
        case ContentEvent::Kind::restore:
          if (!savedFonts.empty()) {
            font = savedFonts.back();
            savedFonts.pop_back();
          }
          break;
        case ContentEvent::Kind::font: font = resource(scope, "/Font", event.operand); break;
        case ContentEvent::Kind::paint: paint(resource(scope, "/XObject", event.operand), scope, depth, result); break;
        case ContentEvent::Kind::show: show(font, event.operand, scope, depth, result); break;
      }
    }
    return result;
  }

  static QPDFObjectHandle resource(const Scope& scope, const char* kind, const std::string& name) {
    QPDFObjectHandle resources = scope.resources;
    if (!resources.isDictionary()) return QPDFObjectHandle::newNull();
    QPDFObjectHandle group = resources.getKey(kind);
    return group.isDictionary() ? group.getKey(name) : QPDFObjectHandle::newNull();
  }

  void paint(QPDFObjectHandle xobject, const Scope& scope, int depth, Run& into) {
    if (!isForm(xobject)) return;
    const Run inner = run(xobject, scopeOf(xobject, scope), depth + 1);
    PageCost& cost = into.cost;
    cost.formUses = plus(cost.formUses, plus(1, inner.cost.formUses));
    cost.loadBytes = plus(cost.loadBytes, inner.cost.loadBytes);
    cost.drawingRuns = plus(cost.drawingRuns, plus(1, inner.cost.drawingRuns));
    cost.drawnBytes = plus(cost.drawnBytes, inner.cost.drawnBytes);
    cost.textCharacters = plus(cost.textCharacters, inner.cost.textCharacters);
    into.complete = into.complete && inner.complete;
  }

  void show(QPDFObjectHandle font, const std::string& bytes, const Scope& scope, int depth, Run& into) {
    if (!font.isDictionary()) return;
    PageCost& cost = into.cost;
    const std::uint64_t units = unitsPerCode(font);
    cost.textCharacters = plus(cost.textCharacters, bytes.size() > kSaturated / units ? kSaturated : bytes.size() * units);
    if (nameOf(font.getKey("/Subtype")) != "/Type3") return;
    // A glyph procedure draws with its font's resources, else with those of the text that shows it.
    const Scope glyphScope = scopeOf(font, scope);
    std::array<std::optional<Run>, 256> glyphs;
    for (const char byte : bytes) {
      auto& glyph = glyphs[static_cast<unsigned char>(byte)];
      if (!glyph) {
        glyph = Run{};
        for (QPDFObjectHandle procedure : proceduresFor(font, static_cast<unsigned char>(byte))) {
          const Run drawn = run(procedure, glyphScope, depth + 1);
          if (drawn.cost.drawingRuns >= glyph->cost.drawingRuns) glyph->cost.drawingRuns = drawn.cost.drawingRuns;
          if (drawn.cost.drawnBytes >= glyph->cost.drawnBytes) glyph->cost.drawnBytes = drawn.cost.drawnBytes;
          glyph->complete = glyph->complete && drawn.complete;
        }
      }
      cost.drawingRuns = plus(cost.drawingRuns, plus(1, glyph->cost.drawingRuns));
      cost.drawnBytes = plus(cost.drawnBytes, glyph->cost.drawnBytes);
      into.complete = into.complete && glyph->complete;
    }
  }
};

PageCostCounter::PageCostCounter() : state_(std::make_unique<State>()) {}
PageCostCounter::~PageCostCounter() = default;

PageCost PageCostCounter::count(QPDFObjectHandle page, QPDFObjectHandle resources, QPDFObjGen resourcesHolder) {
  const Scope scope{resources, resources.isIndirect() ? resources.getObjGen() : resourcesHolder};
  std::vector<QPDFObjectHandle> streams;
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isStream()) streams.push_back(contents);
  for (int i = 0; contents.isArray() && i < contents.getArrayNItems(); ++i) streams.push_back(contents.getArrayItem(i));
  state_->countedBytes = 0;
  try {
    return state_->runContent(streams, scope, 0).cost;
  } catch (const OverBudget&) {
    return PageCost{kSaturated, kSaturated, kSaturated, kSaturated, kSaturated};
  }
}

}  // namespace quorrel::pdfium
