// Seeded random text items and lines for the robustness tests of table detection: NaN, infinite,
// negative and huge boxes, odd texts, and stacks of lines laid out roughly as table rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "quorrel/types/projected_line.h"
#include "quorrel/types/text_item.h"

namespace quorrel::markdown_layout::tables::testing {

// Every value comes from one generator, so a seed repeats its whole sequence. Adding, removing or
// reordering a single draw changes all the values after it.
class RandomLines {
 public:
  explicit RandomLines(std::uint32_t seed) : rng_(seed) {}

  float coordinate() {
    // NaN and zero come with both signs because a total order tells them apart where plain
    // comparison does not.
    static const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                                    -std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    3e38f, -3e38f, -0.0f, 0.0f, -12.5f};
    // One draw in six is special; the ordinary range starts at -50, so negative widths and heights
    // are common too.
    if (pick(6) == 0) return special[pick(std::size(special))];
    return std::uniform_real_distribution<float>(-50, 600)(rng_);
  }

  std::string text() {
    // Joining up to five parts can give an empty text, blanks only, multi-byte characters or a
    // byte that is invalid in UTF-8.
    static const char* parts[] = {"a", "Net", " ", "  ", "42", "\u00E9", "\t", "(1)", "$", "\u2014", "x y", "\xFF"};
    std::string out;
    for (std::size_t n = pick(6); n > 0; --n) out += parts[pick(std::size(parts))];
    return out;
  }

  types::TextItem item() {
    types::TextItem it;
    it.text = text();
    it.x = coordinate();
    it.y = coordinate();
    it.width = coordinate();
    it.height = coordinate();
    if (pick(3) > 0) it.fontSize = coordinate();
    if (pick(4) == 0) it.fontWeight = 700;
    if (pick(2) == 0) {
      // Words that sometimes verify: the text's own words at increasing x.
      float x = it.x;
      std::size_t start = 0;
      // The index runs one past the last character so that the end of the text closes the last
      // word.
      for (std::size_t i = 0; i <= it.text.size(); ++i) {
        if (i == it.text.size() || it.text[i] == ' ' || it.text[i] == '\t') {
          // A run of blanks adds no empty word: "a  42" gives "a" from 0 and "42" from 3.
          if (i > start) it.words.push_back({it.text.substr(start, i - start), x, it.y, coordinate(), 10});
          // A NaN x stays NaN through the small steps until a jump replaces it.
          x = pick(3) == 0 ? coordinate() : x + std::uniform_real_distribution<float>(0, 40)(rng_);
          start = i + 1;
        }
      }
    }
    return it;
  }

  types::ProjectedLine line() {
    types::ProjectedLine l;
    for (std::size_t n = pick(8); n > 0; --n) l.items.push_back(item());
    for (const auto& it : l.items) l.text += it.text + " ";
    // The line's own box is drawn apart from its items, so the two seldom agree.
    l.x = coordinate();
    l.y = coordinate();
    l.width = coordinate();
    l.height = coordinate();
    l.font_size = coordinate();
    l.bold = pick(2) == 0;
    return l;
  }

  // Values are finite and never fall, so they can serve as anchors or grid boundaries; steps start
  // at 0, so neighbours may coincide.
  std::vector<float> ascending(std::size_t n) {
    std::vector<float> values;
    float x = std::uniform_real_distribution<float>(-20, 100)(rng_);
    for (std::size_t i = 0; i < n; ++i) {
      values.push_back(x);
      x += std::uniform_real_distribution<float>(0, 150)(rng_);
    }
    return values;
  }

  // `count` lines going down the page in steps of about a line, their items near a few column
  // positions, every value sometimes replaced by a special one.
  std::vector<types::ProjectedLine> table_like_lines(std::size_t count) {
    std::vector<types::ProjectedLine> lines;
    const std::vector<float> columns = ascending(1 + pick(5));
    float y = std::uniform_real_distribution<float>(0, 200)(rng_);
    for (std::size_t i = 0; i < count; ++i) {
      if (pick(8) == 0) {
        lines.push_back(line());
        continue;
      }
      types::ProjectedLine l;
      // The step is added to y, so once y is NaN it stays NaN for all later table-like lines.
      y += pick(10) == 0 ? coordinate() : std::uniform_real_distribution<float>(-2, 40)(rng_);
      for (const float column : columns) {
        if (pick(4) == 0) continue;
        // Words keep the places and texts drawn here, even where the item's x, y or text is
        // replaced below.
        types::TextItem it = item();
        it.x = pick(10) == 0 ? coordinate() : column + std::uniform_real_distribution<float>(-8, 8)(rng_);
        it.y = y;
        it.height = pick(10) == 0 ? coordinate() : 10;
        if (it.text.empty() || pick(5) == 0) it.text = "Ab 12";
        l.items.push_back(it);
      }
      // Every column may have been skipped, and front() below needs at least one item.
      if (l.items.empty()) l.items.push_back(item());
      for (const auto& it : l.items) l.text += it.text + " ";
      l.x = l.items.front().x;
      l.y = y;
      l.width = pick(10) == 0 ? coordinate() : 200;
      l.height = pick(10) == 0 ? coordinate() : 10;
      l.font_size = pick(3) == 0 ? coordinate() : 10;
      l.bold = pick(3) == 0;
      lines.push_back(l);
    }
    return lines;
  }

  // Gives 0 to n - 1. n must be at least 1, as 0 would wrap to the largest size.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

}  // namespace quorrel::markdown_layout::tables::testing
