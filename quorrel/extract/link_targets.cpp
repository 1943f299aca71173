/*
 * Flattens the items into a list of link targets, lets each link claim the ones it covers, then
 * writes the claims back item by item. Claims are held as pointers to the links' own strings until
 * the second pass copies them, so the items change only after every link has been weighed. Links
 * are taken in order and the first claim on a target stands.
 */
#include "quorrel/extract/link_targets.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "base/numeric/numeric.h"

namespace quorrel::extract {

namespace {

// A link taller than this many median heights of the words under it covers more than its text.
constexpr float kMostLinkHeightPerWordHeight = 1.8f;

// What a link may land on: one word of a run, or a whole run without word boxes.
struct Target {
  types::TextItem* item = nullptr;
  std::optional<std::size_t> word;  // none: the whole run
  float cx = 0;
  float cy = 0;
  float height = 0;
  const std::string* uri = nullptr;  // the first link that reached it
};

bool inside(float x, float y, const pdfium::ViewportRect& r) { return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1; }

// Each target points into `items`, which must not be resized while the list is in use. Targets of
// one item stay adjacent, which the write-back relies on.
std::vector<Target> targets_of(std::vector<types::TextItem>& items) {
  std::vector<Target> targets;
  for (types::TextItem& item : items) {
    if (item.words.empty()) {
      targets.push_back({&item, std::nullopt, item.x + item.width / 2, item.y + item.height / 2, item.height});
      continue;
    }
    for (std::size_t w = 0; w < item.words.size(); ++w) {
      const types::WordBox& word = item.words[w];
      targets.push_back({&item, w, word.x + word.width / 2, word.y + word.height / 2, word.height});
    }
  }
  return targets;
}

}  // namespace

void apply_link_targets(std::vector<types::TextItem>& items, const std::vector<pdfium::PdfLink>& links) {
  if (links.empty()) return;
  std::vector<Target> targets = targets_of(items);
  // These pointers stay valid because `targets` does not grow after this point.
  std::vector<Target*> covered;
  std::vector<float> heights;
  for (const pdfium::PdfLink& link : links) {
    covered.clear();
    for (Target& target : targets) {
      if (inside(target.cx, target.cy, link.box)) covered.push_back(&target);
    }
    if (covered.empty()) continue;
    heights.clear();
    for (const Target* target : covered) heights.push_back(target->height);
    std::stable_sort(heights.begin(), heights.end(), zyvocr::base::numeric::TotalOrderLess{});
    // For an even count this is the upper of the two middle heights: 10, 12, 14 and 20 give 14, so
    // a link up to 25.2 tall is accepted.
    const float median = heights[heights.size() / 2];
    // A median of zero or less gives nothing to measure against, so such a link is accepted
    // whatever its height.
    if (!(median <= 0 || link.box.y1 - link.box.y0 <= kMostLinkHeightPerWordHeight * median)) continue;
    for (Target* target : covered) {
      // A link rejected above claims nothing, so a later, closer-fitting link can still take these
      // words.
      if (target->uri == nullptr) target->uri = &link.uri;
    }
  }

  // Targets are grouped by run, in the order of the runs and of their words.
  std::size_t t = 0;
  while (t < targets.size()) {
    types::TextItem& item = *targets[t].item;
    const std::size_t first = t;
    while (t < targets.size() && targets[t].item == &item) ++t;
    const bool reached = std::any_of(targets.begin() + static_cast<std::ptrdiff_t>(first),
                                     targets.begin() + static_cast<std::ptrdiff_t>(t),
                                     [](const Target& target) { return target.word && target.uri != nullptr; });
    if (reached) {
      // Resizing keeps targets the words already had and adds empty ones for the rest; the loop
      // fills only the empty ones.
      item.wordLinks.resize(item.words.size());
      for (std::size_t k = first; k < t; ++k) {
        std::optional<std::string>& link = item.wordLinks[*targets[k].word];
        if (targets[k].uri != nullptr && !link) link = *targets[k].uri;
      }
    }
    // The strings are compared, not the pointers, so two links with the same address over
    // different halves of a run still give it a common target. One word without a claim is enough
    // to prevent that.
    const std::string* common = targets[first].uri;
    const bool shared = common != nullptr && std::all_of(targets.begin() + static_cast<std::ptrdiff_t>(first),
                                                         targets.begin() + static_cast<std::ptrdiff_t>(t),
                                                         [&](const Target& target) {
                                                           return target.uri != nullptr && *target.uri == *common;
                                                         });
    if (shared && !item.linkUrl) item.linkUrl = *common;
  }
}

}  // namespace quorrel::extract
