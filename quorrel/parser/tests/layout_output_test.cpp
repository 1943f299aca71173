// The parse's layout outputs: pages joined into the document's Markdown, blocks only when asked
// for, nothing at all for plain JSON; and image files written once per distinct image.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/error/error.h"
#include "quorrel/markdown_layout/tables/tests/fixtures.h"
#include "quorrel/parser/apply_layout.h"
#include "quorrel/parser/write_images.h"
#include "tests/support/testdata.h"

namespace quorrel::parser {
namespace {

namespace fixtures = markdown_layout::tables::testing;

// Page 1 holds one line of text; page 2 none (a scan nobody recognised), with the grid text "abc".
std::vector<types::ParsedPage> two_pages() {
  std::vector<types::ParsedPage> pages;
  pages.push_back(fixtures::parsed_page({fixtures::line({fixtures::item("Body text of the page.", 72, 300, {}, 300, 10)})}, 1));
  pages.push_back(fixtures::parsed_page({}, 2));
  // The text is set by hand because the page has no lines to take it from; apply_layout falls back
  // on it and fences it as a text block.
  pages[1].text = "abc";
  return pages;
}

// A marker the tests put in a page's list beforehand. Laying out these pages gives a "paragraph"
// block or none, so finding a "rule" afterwards means the list was left alone.
layout::LayoutBlock rule() {
  layout::LayoutBlock block;
  block.kind = "rule";
  return block;
}

// Format and block extraction are varied separately: the format decides whether there is Markdown
// and a joined string, the blocks setting alone decides whether the pages' block lists are
// written.
TEST(ApplyLayout, OutputsFollowTheSettings) {
  config::QuorrelConfig config;
  struct Case {
    config::OutputFormat format;
    bool blocks;
  };
  for (const Case c : {Case{config::OutputFormat::Json, false}, Case{config::OutputFormat::Text, false},
                       Case{config::OutputFormat::Json, true}, Case{config::OutputFormat::Markdown, false},
                       Case{config::OutputFormat::Markdown, true}}) {
    // Both settings are assigned in every round, so nothing carries over from the previous case
    // although the configuration is shared.
    config.output_format = c.format;
    config.extract_blocks = c.blocks;
    // apply_layout writes its results into the pages it is given, so each case needs fresh ones.
    std::vector<types::ParsedPage> pages = two_pages();
    // An earlier list is replaced, never added to.
    pages[0].blocks = std::vector{rule()};
    const bool markdown = c.format == config::OutputFormat::Markdown;
    const std::optional<std::string> joined = apply_layout(config, pages, {});
    SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + (c.blocks ? " blocks" : ""));
    if (markdown) {
      EXPECT_EQ(pages[0].markdown, "Body text of the page.");
      EXPECT_EQ(pages[1].markdown, "```text\nabc\n```");
      // Nine characters between the pages: two line breaks, five hyphens, two line breaks.
      EXPECT_EQ(joined, "Body text of the page.\n\n-----\n\n```text\nabc\n```");
    } else {
      // Without Markdown the result is absent, which differs from an empty string: a blank
      // document in Markdown gives a present but empty one.
      EXPECT_EQ(joined, std::nullopt);
      EXPECT_EQ(pages[0].markdown, "");
    }
    if (c.blocks) {
      // Fatal checks, because the lines after them dereference the list and take its first
      // element.
      ASSERT_TRUE(pages[0].blocks);
      ASSERT_EQ(pages[0].blocks->size(), 1u);
      EXPECT_EQ(pages[0].blocks->front().kind, "paragraph");
      EXPECT_EQ(pages[0].blocks->front().text, "Body text of the page.");
      // A page without lines gets an empty list.
      EXPECT_EQ(pages[1].blocks, std::vector<layout::LayoutBlock>{});
    } else {
      // With blocks off an existing list is not cleared: the marker on page 1 survives, and page
      // 2, which had no list, still has none.
      EXPECT_EQ(pages[0].blocks, std::vector{rule()});
      EXPECT_FALSE(pages[1].blocks);
    }
  }
}

TEST(ApplyLayout, OutlineEntriesOfThePageMakeHeadings) {
  config::QuorrelConfig config;
  config.output_format = config::OutputFormat::Markdown;
  std::vector<types::ParsedPage> pages = two_pages();
  const std::vector<types::OutlineTarget> outline{{"Body text of the page.", 0, std::nullopt, 2}};
  const auto joined = apply_layout(config, pages, outline);
  ASSERT_TRUE(joined);
  // Searching backwards from position 0 can match only at the very start, so 0 means the Markdown
  // begins with "#". The heading's level is left open.
  EXPECT_EQ(pages[0].markdown.rfind("#", 0), 0u) << pages[0].markdown;
}

// A page without lines shows its images, its grid text when it has no images, or nothing.
TEST(ApplyLayout, PagesWithoutLinesShowWhatTheyHave) {
  // Only the id and the vertical position vary. A smaller y is higher on the page, so the image at
  // 100 must come out before the one at 400 although it is listed second.
  const auto image_at = [](std::string id, float y) {
    types::ImageRef ref;
    ref.id = std::move(id);
    ref.format = "png";
    ref.bbox = {72, y, 200, 100};
    return ref;
  };
  const struct {
    const char* name;
    std::string text;
    std::vector<types::ImageRef> images;
    config::ImageMode mode;
    std::string markdown;
  } cases[] = {
      {"grid text", "abc", {}, config::ImageMode::Placeholder, "```text\nabc\n```"},
      {"blank", " \n", {}, config::ImageMode::Placeholder, ""},
      {"images top to bottom", "", {image_at("p1_1", 400), image_at("p1_2", 100)}, config::ImageMode::Placeholder,
       "![](img_p1_2.png)\n\n![](img_p1_1.png)"},
      {"images off", "", {image_at("p1_1", 400)}, config::ImageMode::Off, ""},
  };
  for (const auto& c : cases) {
    config::QuorrelConfig config;
    config.output_format = config::OutputFormat::Markdown;
    config.extract_blocks = true;
    config.image_mode = c.mode;
    std::vector<types::ParsedPage> pages{fixtures::parsed_page({}, 1)};
    pages[0].text = c.text;
    pages[0].imageRefs = c.images;
    // An optional compared with a plain string is equal only when it holds a value, so the blank
    // page must give a present, empty string.
    EXPECT_EQ(apply_layout(config, pages, {}), c.markdown) << c.name;
    ASSERT_TRUE(pages[0].blocks) << c.name;
    // Blocks are expected for shown images only, one each. Grid text appears in the Markdown yet
    // yields no block, and with images off the list is present but empty.
    const bool figures = c.markdown.starts_with("![");
    EXPECT_EQ(pages[0].blocks->size(), figures ? c.images.size() : 0u) << c.name;
  }
}

types::ExtractedImage image(std::string id, std::string bytes, std::optional<std::string> duplicate_of = {}) {
  types::ExtractedImage out;
  // The name must be built before the next line moves the id away.
  out.name = "img_" + id + ".png";
  out.id = std::move(id);
  out.format = "png";
  out.duplicateOf = std::move(duplicate_of);
  out.bytes = std::make_shared<const types::ByteBuffer>(bytes.begin(), bytes.end());
  return out;
}

TEST(WriteExtractedImages, DuplicatesShareTheFileOfTheImageTheyRepeat) {
  const zyvocr::testing::ScratchDir scratch;
  // Neither "missing" nor "images" exists yet, so the writer has to create the whole chain of
  // folders.
  const std::filesystem::path folder = scratch.path() / "missing" / "images";
  std::vector<types::ExtractedImage> images{image("p1_1", "one"), image("p2_1", "one", "p1_1"),
                                            image("p3_1", "three", "p9_9")};
  write_extracted_images(folder, images);
  EXPECT_EQ(images[0].path, (folder / "img_p1_1.png").string());
  // The duplicate gets no file of its own; its path is that of the image it names.
  EXPECT_EQ(images[1].path, images[0].path);
  // A duplicate of an image not written is written itself.
  EXPECT_EQ(images[2].path, (folder / "img_p3_1.png").string());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory iteration has no specified order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"img_p1_1.png", "img_p3_1.png"}));
  EXPECT_EQ(zyvocr::testing::readFile(folder / "img_p1_1.png"), "one");

  // Writing again replaces the files whole.
  images[0] = image("p1_1", "new");
  write_extracted_images(folder, images);
  EXPECT_EQ(zyvocr::testing::readFile(folder / "img_p1_1.png"), "new");
}

TEST(WriteExtractedImages, AFolderThatCannotBeMadeIsAnIoError) {
  const zyvocr::testing::ScratchDir scratch;
  // A regular file stands where a parent folder is needed, so creating the folder fails with "Not
  // a directory".
  zyvocr::testing::writeFile(scratch.path() / "file", "x");
  std::vector<types::ExtractedImage> images{image("p1_1", "one")};
  try {
    write_extracted_images(scratch.path() / "file" / "images", images);
    ADD_FAILURE() << "written";
  } catch (const error::QuorrelError& e) {
    EXPECT_EQ(e.kind(), error::QuorrelError::Kind::Io);
    EXPECT_EQ(std::string(e.what()), "IO error: Not a directory (os error 20)");
  }
  EXPECT_FALSE(images[0].path);

  // A file that cannot be written ends the step; the images written before it stay.
  const std::filesystem::path folder = scratch.path() / "images";
  // A directory already holding the second image's file name makes that write fail, while the
  // folder itself is usable.
  std::filesystem::create_directories(folder / "img_p2_1.png");
  // One image before the failing one, the failing one, and one after it, which must be neither
  // written nor given a path.
  images = {image("p1_1", "one"), image("p2_1", "two"), image("p3_1", "three")};
  try {
    write_extracted_images(folder, images);
    ADD_FAILURE() << "written";
  } catch (const error::QuorrelError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("IO error: ", 0), 0u) << e.what();
  }
  // Paths are filled in as the files are written, so after a failure a set path still tells which
  // images reached the disk.
  EXPECT_EQ(images[0].path, (folder / "img_p1_1.png").string());
  EXPECT_EQ(zyvocr::testing::readFile(folder / "img_p1_1.png"), "one");
  EXPECT_FALSE(images[1].path);
  EXPECT_FALSE(images[2].path);
  EXPECT_FALSE(std::filesystem::exists(folder / "img_p3_1.png"));
}

}  // namespace
}  // namespace quorrel::parser
