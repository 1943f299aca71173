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

bool same_link(const std::string* a, const std::string* b) { return a == nullptr ? b == nullptr : b != nullptr && *a == *b; }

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

}  // namespace

bool has_link(const types::TextItem& item) {
  return item.linkUrl || word_links(item);
}

std::vector<LinkedPiece> linked_pieces(const types::TextItem& item) {
  const std::string_view text = unicode::trimWhiteSpace(item.text);
  if (text.empty()) return {};
  const LinkedPiece whole{text, link_of(item.linkUrl), false};
  if (!word_links(item)) return {whole};

  // Where each word starts in the text; the words of one target run from the first one's start to
  // the next target's first word, so that no character of the text is lost.
  std::vector<std::size_t> starts;
  std::size_t from = 0;
  for (const types::WordBox& word : item.words) {
    const std::size_t at = word.text.empty() ? std::string_view::npos : text.find(word.text, from);
    if (at == std::string_view::npos) return {whole};
    starts.push_back(at);
    from = at + word.text.size();
  }
  std::vector<LinkedPiece> pieces;
  std::size_t first = 0;
  while (first < item.words.size()) {
    std::size_t next = first + 1;
    while (next < item.words.size() && item.wordLinks[next] == item.wordLinks[first]) ++next;
    const std::size_t begin = first == 0 ? 0 : starts[first];
    const std::size_t end = next < item.words.size() ? starts[next] : text.size();
    const std::string_view raw = text.substr(begin, end - begin);
    const std::string_view trimmed = unicode::trimWhiteSpace(raw);
    const bool glued = begin > 0 && unicode::trimTrailing(text.substr(0, begin), unicode::isWhiteSpace).size() == begin;
    if (!trimmed.empty()) pieces.push_back({trimmed, link_of(item.wordLinks[first]), glued});
    first = next;
  }
  return pieces;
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
  accumulated.resize(accumulated.size() - closing.size());
  const bool broken = before->link->find(before->text + after->text) != std::string::npos;
  if (!broken) accumulated += ' ';
  accumulated += render_line_inline(line, true);
}

}  // namespace quorrel::markdown_layout::inline_md
