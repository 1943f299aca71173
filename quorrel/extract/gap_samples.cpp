/*
 * Keeps each font's ratios in one vector whose front part is in ascending order and whose tail is
 * as it arrived; a median question folds the tail in and then reads the middle. Adding and asking
 * go through the same lookup, which remembers the last font it found, so a font created here is
 * put into that memory too.
 */
#include "quorrel/extract/gap_samples.h"

#include <algorithm>
#include <cmath>

namespace quorrel::extract {

void GapSamples::add(const std::string& font, float ratio) {
  // A NaN has no place in an ascending order and would break the sort and the binary search in
  // `median`.
  if (std::isnan(ratio)) return;
  Samples* samples = find(font);
  if (samples == nullptr) {
    const auto entry = fonts_.try_emplace(font).first;
    last_name_ = &entry->first;
    last_font_ = &entry->second;
    samples = last_font_;
  }
  if (samples->values.size() >= kMaxSamples) return;
  samples->values.push_back(ratio);
}

GapSamples::Samples* GapSamples::find(const std::string& font) const {
  if (last_name_ != nullptr && *last_name_ == font) return last_font_;
  const auto found = fonts_.find(font);
  if (found == fonts_.end()) return nullptr;
  last_name_ = &found->first;
  last_font_ = &found->second;
  return last_font_;
}

std::size_t GapSamples::count(const std::string& font) const {
  const Samples* samples = find(font);
  return samples == nullptr ? 0 : samples->values.size();
}

float GapSamples::median(const std::string& font) const {
  Samples* samples = find(font);
  if (samples == nullptr || samples->values.empty()) return 0.0f;
  std::vector<float>& values = samples->values;
  const auto sortedEnd = values.begin() + static_cast<std::ptrdiff_t>(samples->sorted);
  if (samples->sorted + 1 == values.size()) {
    // One new sample, as when a word's gap comes between two questions: an insertion.
    std::rotate(std::upper_bound(values.begin(), sortedEnd, values.back()), values.end() - 1, values.end());
  } else if (samples->sorted < values.size()) {
    // With values 1 2 5 4 3 and `sorted` 3, the tail becomes 3 4 and the merge gives 1 2 3 4 5.
    std::sort(sortedEnd, values.end());
    std::inplace_merge(values.begin(), sortedEnd, values.end());
  }
  samples->sorted = values.size();
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0f;
}

}  // namespace quorrel::extract
