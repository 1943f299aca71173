#include "quorrel/extract/gap_samples.h"

#include <algorithm>
#include <cmath>

namespace quorrel::extract {

void GapSamples::add(const std::string& font, float ratio) {
  if (std::isnan(ratio)) return;
  Font& entry = fonts_[font];
  if (entry.sorted.size() >= kMaxSamples) return;
  entry.sorted.insert(std::upper_bound(entry.sorted.begin(), entry.sorted.end(), ratio), ratio);
  const std::size_t n = entry.sorted.size();
  entry.median = n % 2 == 1 ? entry.sorted[n / 2] : (entry.sorted[n / 2 - 1] + entry.sorted[n / 2]) / 2.0f;
  // Entries of an unordered map stay where they are, but a new key may be the one remembered.
  last_name_ = nullptr;
  last_font_ = nullptr;
}

const GapSamples::Font* GapSamples::find(const std::string& font) const {
  if (last_name_ != nullptr && *last_name_ == font) return last_font_;
  const auto found = fonts_.find(font);
  if (found == fonts_.end()) return nullptr;
  last_name_ = &found->first;
  last_font_ = &found->second;
  return last_font_;
}

std::size_t GapSamples::count(const std::string& font) const {
  const Font* entry = find(font);
  return entry == nullptr ? 0 : entry->sorted.size();
}

float GapSamples::median(const std::string& font) const {
  const Font* entry = find(font);
  return entry == nullptr ? 0.0f : entry->median;
}

}  // namespace quorrel::extract
