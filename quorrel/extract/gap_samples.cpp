#include "quorrel/extract/gap_samples.h"

#include <algorithm>
#include <cmath>

namespace quorrel::extract {

void GapSamples::add(const std::string& font, float ratio) {
  if (std::isnan(ratio)) return;
  // A page's words mostly come in one font after another: only a new font is hashed.
  if (added_name_ == nullptr || *added_name_ != font) {
    const auto entry = fonts_.try_emplace(font).first;
    added_name_ = &entry->first;
    added_font_ = &entry->second;
  }
  Sorted& sorted = *added_font_;
  if (sorted.size() >= kMaxSamples) return;
  sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), ratio), ratio);
}

const GapSamples::Sorted* GapSamples::find(const std::string& font) const {
  if (last_name_ != nullptr && *last_name_ == font) return last_font_;
  const auto found = fonts_.find(font);
  if (found == fonts_.end()) return nullptr;
  last_name_ = &found->first;
  last_font_ = &found->second;
  return last_font_;
}

std::size_t GapSamples::count(const std::string& font) const {
  const Sorted* sorted = find(font);
  return sorted == nullptr ? 0 : sorted->size();
}

float GapSamples::median(const std::string& font) const {
  const Sorted* sorted = find(font);
  if (sorted == nullptr || sorted->empty()) return 0.0f;
  const std::size_t n = sorted->size();
  return n % 2 == 1 ? (*sorted)[n / 2] : ((*sorted)[n / 2 - 1] + (*sorted)[n / 2]) / 2.0f;
}

}  // namespace quorrel::extract
