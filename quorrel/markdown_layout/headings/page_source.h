// The pages of a document as its document-wide signals read them: one at a time, in page order,
// each valid only while it is being read. A parse keeps its waiting pages packed and unpacks each
// for the read; pages already in memory are read as they are.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <utility>

#include "quorrel/types/parsed_page.h"

namespace quorrel::markdown_layout::headings {

class PageSource {
 public:
  using Visit = std::function<void(const types::ParsedPage&)>;
  // Calls its argument with every page in page order.
  using EachPage = std::function<void(const Visit&)>;

  explicit PageSource(std::span<const types::ParsedPage> pages)
      : count_(pages.size()), each_([pages](const Visit& visit) {
          for (const types::ParsedPage& page : pages) visit(page);
        }) {}
  PageSource(std::size_t count, EachPage each) : count_(count), each_(std::move(each)) {}

  std::size_t size() const { return count_; }
  void for_each(const Visit& visit) const { each_(visit); }

 private:
  std::size_t count_;
  EachPage each_;
};

}  // namespace quorrel::markdown_layout::headings
