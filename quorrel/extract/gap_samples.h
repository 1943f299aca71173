// The word gaps a page's fonts show at their real spaces, as ratios of gap to character height,
// per font name. A font that gives no space width is judged by the median of its samples. Samples
// are appended as they come and put in order only when a median is asked for, and then only the
// ones added since the last question: most fonts give a space width and are never asked.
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
  struct Samples {
    std::vector<float> values;
    std::size_t sorted = 0;  // values[0, sorted) are in ascending order
  };
  Samples* find(const std::string& font) const;

  // Ordering on demand changes no answer, so the const questions may do it.
  mutable std::unordered_map<std::string, Samples> fonts_;
  // The font added to or asked for last: a run asks again for every character. Entries of an
  // unordered map stay where they are when others are added, so the remembered one stays valid.
  mutable const std::string* last_name_ = nullptr;
  mutable Samples* last_font_ = nullptr;
};

}  // namespace quorrel::extract
