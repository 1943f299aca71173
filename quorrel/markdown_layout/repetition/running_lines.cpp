#include "quorrel/markdown_layout/repetition/running_lines.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/repetition/patterns.h"
#include "quorrel/markdown_layout/repetition/table_rows.h"

namespace quorrel::markdown_layout::repetition {

namespace numeric = zyvocr::base::numeric;
namespace unicode = zyvocr::base::unicode;

namespace {

// Running headers and footers sit in the page's margins. Margins of a quarter of the page are
// wide already; the footers of t20-a4paper (pdflatex, A4, geometry) end 86% down the page.
constexpr float kZoneShare = 0.25f;
// A line whose distance from the next line's top differs from the page's usual line pitch by at
// most this share of it is set at the body's spacing: it is body text, not a header or footer set
// apart from it. The running header of f5-writer (LibreOffice) lies 1.38 pitches above its contents
// page's first entry, that of f8-blocksyntax 0.58 pitches above a page of one-line paragraphs.
constexpr float kBodyPitchSlack = 0.25f;

float top(const types::ProjectedLine& line) { return line.y; }
float bottom(const types::ProjectedLine& line) { return line.y + line.height; }

enum class Side { Header, Footer };

class PageRun {
 public:
  PageRun(const types::ParsedPage& page, const HeaderFooterSet& keys)
      : lines_(page.projected_lines),
        blank_(lines_.size()),
        chrome_(lines_.size()),
        header_(lines_.size()),
        footer_(lines_.size()) {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const std::string_view t = unicode::trimWhiteSpace(lines_[i].text);
      blank_[i] = t.empty();
      if (blank_[i]) continue;
      const bool header = in_header_zone(lines_[i], page.height);
      const bool footer = in_footer_zone(lines_[i], page.height);
      if (!header && !footer) continue;
      chrome_[i] = matches_chrome_pattern(t);
      if (!keys.contains(normalize_for_repetition(t))) continue;
      header_[i] = header;
      footer_[i] = footer;
    }
  }

  std::unordered_set<std::size_t> running() {
    std::unordered_set<std::size_t> result;
    std::vector<std::size_t> headers = at_edge(Side::Header);
    std::vector<std::size_t> footers = at_edge(Side::Footer);
    if (headers.empty() && footers.empty()) return result;
    kept_.assign(lines_.size(), true);
    for (const std::size_t i : headers) kept_[i] = false;
    for (const std::size_t i : footers) kept_[i] = false;
    // A page of repeated lines alone has no body for them to run over.
    bool body = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) body = body || is_body(i);
    if (!body) return result;
    body_pitch_ = usual_pitch();
    // From the body outwards: a line that stays is body for the lines beyond it.
    std::stable_sort(headers.begin(), headers.end(), [&](std::size_t a, std::size_t b) {
      return numeric::totalOrderLess(top(lines_[b]), top(lines_[a]));
    });
    std::stable_sort(footers.begin(), footers.end(), [&](std::size_t a, std::size_t b) {
      return numeric::totalOrderLess(top(lines_[a]), top(lines_[b]));
    });
    for (const std::size_t i : headers) decide(i, Side::Header, result);
    for (const std::size_t i : footers) {
      if (!result.contains(i) && !kept_[i]) decide(i, Side::Footer, result);
    }
    return result;
  }

 private:
  bool candidate(std::size_t i, Side side) const { return side == Side::Header ? header_[i] : footer_[i]; }

  // A line that stays and is text of the page's own: chrome-looking lines at its edges are not.
  bool is_body(std::size_t i) const { return kept_[i] && !blank_[i] && !chrome_[i]; }

  // The candidates of that side with no other line wholly between them and the page's edge but
  // candidates and lines that read like chrome (a download notice above a running title).
  std::vector<std::size_t> at_edge(Side side) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (!candidate(i, side)) continue;
      bool blocked = false;
      for (std::size_t j = 0; j < lines_.size() && !blocked; ++j) {
        if (j == i || blank_[j] || chrome_[j] || candidate(j, side)) continue;
        blocked = side == Side::Header ? bottom(lines_[j]) <= top(lines_[i]) : top(lines_[j]) >= bottom(lines_[i]);
      }
      if (!blocked) out.push_back(i);
    }
    return out;
  }

  // The median distance from a body line's top to the next one's in its region.
  std::optional<float> usual_pitch() const {
    std::vector<float> pitches;
    std::optional<std::size_t> previous;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (!is_body(i)) continue;
      if (previous && lines_[*previous].region_path == lines_[i].region_path &&
          top(lines_[i]) > top(lines_[*previous])) {
        pitches.push_back(top(lines_[i]) - top(lines_[*previous]));
      }
      previous = i;
    }
    return numeric::upperMedian(std::move(pitches));
  }

  // The nearest line that stays on the body's side of line i: below a header, above a footer.
  std::optional<std::size_t> inner_neighbour(std::size_t i, Side side) const {
    const types::ProjectedLine& line = lines_[i];
    const float reach = 0.5f * line.height;
    std::optional<std::size_t> nearest;
    for (std::size_t j = 0; j < lines_.size(); ++j) {
      if (j == i || !is_body(j)) continue;
      const float t = top(lines_[j]);
      if (side == Side::Header) {
        if (t > top(line) + reach && (!nearest || t < top(lines_[*nearest]))) nearest = j;
      } else if (t < top(line) - reach && (!nearest || t > top(lines_[*nearest]))) {
        nearest = j;
      }
    }
    return nearest;
  }

  void decide(std::size_t i, Side side, std::unordered_set<std::size_t>& result) {
    const std::optional<std::size_t> inner = inner_neighbour(i, side);
    bool stays = false;
    if (inner) {
      const float pitch = side == Side::Header ? top(lines_[*inner]) - top(lines_[i]) : top(lines_[i]) - top(lines_[*inner]);
      const bool body_spacing = body_pitch_ && std::fabs(pitch - *body_pitch_) <= kBodyPitchSlack * *body_pitch_;
      stays = body_spacing || rows_of_one_table(lines_[i], lines_[*inner]);
    }
    if (stays) {
      kept_[i] = true;
    } else {
      result.insert(i);
    }
  }

  const std::vector<types::ProjectedLine>& lines_;
  std::vector<bool> blank_;
  std::vector<bool> chrome_;  // in a zone and reads like chrome
  std::vector<bool> header_;
  std::vector<bool> footer_;
  std::vector<bool> kept_;
  std::optional<float> body_pitch_;
};

}  // namespace

bool in_header_zone(const types::ProjectedLine& line, float page_height) { return top(line) <= kZoneShare * page_height; }

bool in_footer_zone(const types::ProjectedLine& line, float page_height) {
  return bottom(line) >= (1.0f - kZoneShare) * page_height;
}

std::unordered_set<std::size_t> running_lines(const types::ParsedPage& page, const HeaderFooterSet& keys) {
  if (keys.empty() || !(page.height > 0)) return {};
  return PageRun(page, keys).running();
}

}  // namespace quorrel::markdown_layout::repetition
