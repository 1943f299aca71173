// Markdown that points at duplicate images made to point at the image each one repeats, whose
// file is the only one written.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorrel/types/image.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::stages {

// The rewrites of canonicalize_image_refs, made once for a document's images and applied to one
// Markdown text at a time. A reference never spans two pages' Markdown, so rewriting each page and
// joining the results gives what rewriting the joined text gives.
class ImageRefRewrites {
 public:
  explicit ImageRefRewrites(std::span<const types::ExtractedImage> images);

  bool empty() const { return rewrites_.empty(); }
  void apply(std::string& markdown) const;

 private:
  std::vector<std::pair<std::string, std::string>> rewrites_;  // (from, to), in image order
};

// For every image that duplicates one of `images` (a later image with the same id standing for
// that id), each "![](img_{id}.{format})" of it in the pages' Markdown and then in `text` (when
// given) becomes "![]({name})" with the name of the image it duplicates. Never fails.
void canonicalize_image_refs(std::span<types::ParsedPage> pages, std::string* text,
                             std::span<const types::ExtractedImage> images);

}  // namespace quorrel::stages
