#include "quorrel/markdown_layout/inline/links.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/inline/render.h"
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"

namespace quorrel::markdown_layout::inline_md {
namespace {

namespace unicode = zyvocr::base::unicode;

// The item's words carry targets, one entry per word, and some of them are set.
bool word_links(const types::TextItem& item) {
  return item.wordLinks.size() == item.words.size() &&
         std::any_of(item.wordLinks.begin(), item.wordLinks.end(), [](const auto& link) { return link.has_value(); });
}

const std::string* link_of(const std::optional<std::string>& url) { return url ? &*url : nullptr; }

// The text and target of the link a line starts (`leading`) or ends (`!leading`) with, in reading
// order: the stretches under that target next to the line's edge, joined as rendering joins them.
struct EdgeLink {
  std::string text;
  const std::string* link = nullptr;
};

std::optional<EdgeLink> edge_link(const types::ProjectedLine& line, bool leading) {
  std::vector<LinkedPiece> pieces;
  for (const types::TextItem* item : items_in_reading_order(line)) {
    for (const LinkedPiece& piece : linked_pieces(*item)) pieces.push_back(piece);
  }
  if (pieces.empty()) return std::nullopt;
  if (!leading) std::reverse(pieces.begin(), pieces.end());
  const std::string* link = pieces.front().link;
  if (link == nullptr || !link_target_allowed(*link)) return std::nullopt;
  EdgeLink edge{std::string(pieces.front().text), link};
  for (std::size_t k = 1; k < pieces.size() && same_link(pieces[k].link, link); ++k) {
    // Reading backwards, the glue of the stretch nearer the edge joins it to this one.
    const bool glued = leading ? pieces[k].glued : pieces[k - 1].glued;
    const std::string space = glued ? "" : " ";
    edge.text = leading ? edge.text + space + std::string(pieces[k].text) : std::string(pieces[k].text) + space + edge.text;
  }
  return edge;
}

// Every closing mark of the text follows an opening one, and every opening one is closed.
bool balanced(std::string_view text, std::string_view open, std::string_view close) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with(open)) {
      ++depth;
    } else if (text.substr(i).starts_with(close)) {
      if (depth == 0) return false;
      --depth;
    }
  }
  return depth == 0;
}

}  // namespace

bool same_link(const std::string* a, const std::string* b) { return a == nullptr ? b == nullptr : b != nullptr && *a == *b; }

bool has_link(const types::TextItem& item) {
  return item.linkUrl || word_links(item);
}

std::vector<LinkedPiece> linked_pieces(const types::TextItem& item) {
  const std::string_view text = unicode::trimWhiteSpace(item.text);
  if (text.empty()) return {};
  const LinkedPiece whole{text, link_of(item.linkUrl), false};
  if (!word_links(item)) return {whole};

  // Where each word starts in the text, for the words found there one after the other (a word the
  // text no longer shows as it was, a bullet glyph replaced, joins the stretch before it). The
  // words of one target run from the first one's start to the next target's first word, so that
  // no character of the text is lost.
  struct Found {
    std::size_t start = 0;
    const std::optional<std::string>* link = nullptr;
  };
  std::vector<Found> found;
  std::size_t from = 0;
  for (std::size_t w = 0; w < item.words.size(); ++w) {
    const std::string& word = item.words[w].text;
    const std::size_t at = word.empty() ? std::string_view::npos : text.find(word, from);
    if (at == std::string_view::npos) continue;
    found.push_back({at, &item.wordLinks[w]});
    from = at + word.size();
  }
  if (std::none_of(found.begin(), found.end(), [](const Found& f) { return f.link->has_value(); })) return {whole};
  std::vector<LinkedPiece> pieces;
  std::size_t first = 0;
  while (first < found.size()) {
    std::size_t next = first + 1;
    while (next < found.size() && *found[next].link == *found[first].link) ++next;
    const std::size_t begin = first == 0 ? 0 : found[first].start;
    const std::size_t end = next < found.size() ? found[next].start : text.size();
    const std::string_view trimmed = unicode::trimWhiteSpace(text.substr(begin, end - begin));
    const bool glued = begin > 0 && unicode::trimTrailing(text.substr(0, begin), unicode::isWhiteSpace).size() == begin;
    if (!trimmed.empty()) pieces.push_back({trimmed, link_of(*found[first].link), glued});
    first = next;
  }
  return pieces;
}

LinkText split_link_punctuation(std::string_view text, std::string_view url) {
  LinkText out{{}, text, {}};
  if (text.empty() || url.find(text) != std::string_view::npos) return out;
  const auto count = [](std::string_view in, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = in.find(what); at != std::string_view::npos; at = in.find(what, at + what.size())) ++n;
    return n;
  };
  // Pairs of opening and closing marks; a mark without its partner in the words is peeled off.
  static constexpr std::string_view kPairs[][2] = {{"(", ")"}, {"[", "]"}, {"\u201C", "\u201D"}, {"\u2018", "\u2019"}};
  static constexpr std::string_view kTrailing[] = {".", ",", ";", ":", "!", "?"};
  std::string_view words = text;
  bool peeled = true;
  while (peeled && !words.empty()) {
    peeled = false;
    for (const std::string_view mark : kTrailing) {
      if (words.size() > mark.size() && words.ends_with(mark)) {
        words.remove_suffix(mark.size());
        peeled = true;
      }
    }
    for (const auto& pair : kPairs) {
      // A pair around all of the words: the link covered what is inside.
      const std::size_t both = pair[0].size() + pair[1].size();
      if (words.size() > both && words.starts_with(pair[0]) && words.ends_with(pair[1]) &&
          balanced(words.substr(pair[0].size(), words.size() - both), pair[0], pair[1])) {
        words = words.substr(pair[0].size(), words.size() - both);
        peeled = true;
        continue;
      }
      if (words.size() > pair[1].size() && words.ends_with(pair[1]) && count(words, pair[0]) < count(words, pair[1])) {
        words.remove_suffix(pair[1].size());
        peeled = true;
      }
      if (words.size() > pair[0].size() && words.starts_with(pair[0]) && count(words, pair[1]) < count(words, pair[0])) {
        words.remove_prefix(pair[0].size());
        peeled = true;
      }
    }
  }
  const std::size_t start = static_cast<std::size_t>(words.data() - text.data());
  return {text.substr(0, start), words, text.substr(start + words.size())};
}

void append_line_continuation(std::string& accumulated, const types::ProjectedLine& previous,
                              const types::ProjectedLine& line, std::string_view plain, std::string_view rendered) {
  const auto before = edge_link(previous, false);
  const auto after = before ? edge_link(line, true) : std::nullopt;
  const std::string closing = before ? apply_link("", *before->link).substr(1) : std::string();
  if (!before || !after || *before->link != *after->link || !accumulated.ends_with(closing) || plain.empty()) {
    paragraphs::dehyphenate_join(accumulated, plain, rendered);
    return;
  }
  const auto opened = render_line_inline_continuing_link(line);
  if (!opened) {
    paragraphs::dehyphenate_join(accumulated, plain, rendered);
    return;
  }
  accumulated.resize(accumulated.size() - closing.size());
  bool joined = before->link->find(before->text + after->text) != std::string::npos;
  if (!joined && paragraphs::is_soft_hyphen_break(before->text, after->text) && accumulated.ends_with('-')) {
    accumulated.pop_back();  // a word of the link text broken by a hyphen
    joined = true;
  }
  if (!joined) accumulated += ' ';
  accumulated += *opened;
}

}  // namespace quorrel::markdown_layout::inline_md
