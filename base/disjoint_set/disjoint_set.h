// A disjoint-set forest over the indices 0 .. n-1: union by size with path halving. The sets it
// ends with depend only on which pairs were united, never on the order in which they were met.
#pragma once

#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace zyvocr::base {

class DisjointSet {
 public:
  explicit DisjointSet(std::size_t count) : parent_(count), size_(count, 1) {
    std::iota(parent_.begin(), parent_.end(), std::size_t{0});
  }

  std::size_t size() const { return parent_.size(); }

  // The representative of the set holding `index`.
  std::size_t find(std::size_t index) {
    while (parent_[index] != index) {
      parent_[index] = parent_[parent_[index]];
      index = parent_[index];
    }
    return index;
  }

  // Unites the sets of `a` and `b`; false when they were one set already.
  bool unite(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return false;
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
    return true;
  }

 private:
  std::vector<std::size_t> parent_;
  std::vector<std::size_t> size_;
};

}  // namespace zyvocr::base
