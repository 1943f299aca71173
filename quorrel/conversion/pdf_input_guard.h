// `PdfInputGuard`: the temporary folders a resolved input lives in, kept while its document is open.
#pragma once

#include <vector>

#include "quorrel/conversion/working_folder.h"

namespace quorrel::conversion {

// Owns folders; dropping the guard removes each with its contents, in the order they were added.
// A folder that cannot be removed is left behind without a word. Empty for an input that needed
// no conversion.
class PdfInputGuard {
 public:
  PdfInputGuard() = default;
  PdfInputGuard(PdfInputGuard&&) noexcept = default;
  PdfInputGuard& operator=(PdfInputGuard&& other) noexcept {
    if (this != &other) {
      clear();
      folders_ = std::move(other.folders_);
    }
    return *this;
  }
  PdfInputGuard(const PdfInputGuard&) = delete;
  PdfInputGuard& operator=(const PdfInputGuard&) = delete;
  ~PdfInputGuard() { clear(); }

  void add(WorkingFolder folder) { folders_.push_back(std::move(folder)); }
  bool empty() const { return folders_.empty(); }
  const std::vector<WorkingFolder>& folders() const { return folders_; }

 private:
  void clear() noexcept {
    for (auto& folder : folders_) folder.remove();
    folders_.clear();
  }

  std::vector<WorkingFolder> folders_;
};

}  // namespace quorrel::conversion
