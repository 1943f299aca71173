/*
 * Turns the list of duplicate images into pairs of Markdown references, then replaces each pair's
 * first text with its second wherever it occurs. The pairs are built once and reused for each page
 * and for the optional joined text.
 */
#include "quorrel/stages/image_refs.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace quorrel::stages {

namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  std::string::size_type at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  std::string::size_type done = 0;
  // The search resumes after the match in the untouched source, so inserted text is not scanned
  // again within this pass. This relies on `from` not being empty, which its "![](" prefix
  // ensures.
  for (; at != std::string::npos; at = text.find(from, done)) {
    out.append(text, done, at - done).append(to);
    done = at + from.size();
  }
  out.append(text, done);
  text = std::move(out);
}

}  // namespace

ImageRefRewrites::ImageRefRewrites(std::span<const types::ExtractedImage> images) {
  std::unordered_map<std::string, const types::ExtractedImage*> by_id;
  // Assignment lets a later image replace an earlier one with the same id.
  for (const types::ExtractedImage& image : images) by_id[image.id] = &image;
  for (const types::ExtractedImage& image : images) {
    if (!image.duplicateOf) continue;
    const auto original = by_id.find(*image.duplicateOf);
    // A duplicate whose original isn't in the list keeps its own references.
    if (original == by_id.end()) continue;
    rewrites_.emplace_back("![](" + image.name + ")", "![](" + original->second->name + ")");
  }
}

void ImageRefRewrites::apply(std::string& markdown) const {
  // Pairs run in image order, each on the result of the one before.
  for (const auto& [from, to] : rewrites_) replace_all(markdown, from, to);
}

void canonicalize_image_refs(std::span<types::ParsedPage> pages, std::string* text,
                             std::span<const types::ExtractedImage> images) {
  const ImageRefRewrites rewrites(images);
  if (rewrites.empty()) return;
  for (types::ParsedPage& page : pages) rewrites.apply(page.markdown);
  if (text) rewrites.apply(*text);
}

}  // namespace quorrel::stages
