// References to duplicate images pointed at the image each repeats, in page and document Markdown.
#include "quorrel/stages/image_refs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::stages {
namespace {

types::ExtractedImage image(std::string id, std::string format, std::optional<std::string> duplicate_of = {}) {
  types::ExtractedImage out;
  out.name = "img_" + id + "." + format;
  out.id = std::move(id);
  out.format = std::move(format);
  out.duplicateOf = std::move(duplicate_of);
  return out;
}

TEST(CanonicalizeImageRefs, DuplicatesPointAtTheImageTheyRepeat) {
  const std::vector<types::ExtractedImage> images{image("im1", "png"), image("im2", "png", "im1"),
                                                  image("im3", "jpg", "missing"), image("im4", "jpg", "im1")};
  std::vector<types::ParsedPage> pages(2);
  pages[0].markdown = "![](img_im1.png)\n\n![](img_im2.png) and ![](img_im2.png)";
  pages[1].markdown = "![](img_im3.jpg) ![](img_im4.jpg) img_im2.png ![](img_im2.jpg)";
  std::string text = pages[0].markdown + "\n\n-----\n\n" + pages[1].markdown;
  canonicalize_image_refs(pages, &text, images);
  EXPECT_EQ(pages[0].markdown, "![](img_im1.png)\n\n![](img_im1.png) and ![](img_im1.png)");
  // A duplicate of an unknown image stays; only whole references are rewritten.
  EXPECT_EQ(pages[1].markdown, "![](img_im3.jpg) ![](img_im1.png) img_im2.png ![](img_im2.jpg)");
  EXPECT_EQ(text, pages[0].markdown + "\n\n-----\n\n" + pages[1].markdown);

  // Without a document text only the pages change.
  pages[0].markdown = "![](img_im2.png)";
  canonicalize_image_refs(pages, nullptr, images);
  EXPECT_EQ(pages[0].markdown, "![](img_im1.png)");
}

}  // namespace
}  // namespace quorrel::stages
