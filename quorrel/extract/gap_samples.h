// The word gaps a page's fonts show at their real spaces, as ratios of gap to character height,
// per font name. A font that gives no space width is judged by the median of its samples; the
// samples are kept sorted so that the median is ready whenever a character asks, and each new
// sample costs one insertion instead of a sort per character.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorrel::extract {

class GapSamples {
 public:
  // At most this many samples are kept per font; later ones are ignored.
  static constexpr std::size_t kMaxSamples = 512;

  // Records a ratio for `font`; values that are not numbers are left out.
  void add(const std::string& font, float ratio);
  // How many samples `font` has.
  std::size_t count(const std::string& font) const;
  // The middle sample in ascending order, or the mean of the two middle ones; 0 for none.
  float median(const std::string& font) const;

 private:
  using Sorted = std::vector<float>;
  const Sorted* find(const std::string& font) const;

  std::unordered_map<std::string, Sorted> fonts_;
  // The font asked for last: a run asks again for every character. Entries of an unordered map
  // stay where they are when others are added, so the remembered one stays valid.
  mutable const std::string* last_name_ = nullptr;
  mutable const Sorted* last_font_ = nullptr;
  // The same for the font added to last.
  const std::string* added_name_ = nullptr;
  Sorted* added_font_ = nullptr;
};

}  // namespace quorrel::extract
