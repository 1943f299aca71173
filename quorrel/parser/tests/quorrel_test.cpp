// The parser end to end over small built PDFs and the shared fixtures: its settings checks, the
// opening with orientation corrections, the facts it reads, the timing lines, the complexity
// stage's failure rule, the content filters, and that a failed parse leaves the PDFium lock free.
#include "quorrel/parser/quorrel.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs/files.h"
#include "quorrel/error/error.h"
#include "quorrel/stages/content_filters.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/picture_document.h"
#include "tests/support/testdata.h"

namespace quorrel::parser {
namespace {

using error::QuorrelError;

config::QuorrelConfig quiet_config() {
  config::QuorrelConfig config;
  config.ocr_enabled = false;
  config.quiet = true;
  return config;
}

// Four Letter pages showing "Page 1" ... "Page 4".
std::string four_pages() { return zyvocr::testing::textDocument(4).build(); }

std::string error_of(const Quorrel& parser, types::PdfInput input) {
  try {
    parser.parse(std::move(input));
  } catch (const QuorrelError& e) {
    return e.what();
  }
  return "parsed";
}

// The timing lines of a parse, by label.
std::vector<std::string> timing_labels(const std::string& lines) {
  std::vector<std::string> labels;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    EXPECT_EQ(line.rfind("[quorrel] ", 0), 0u) << line;
    labels.push_back(line.substr(10, line.find(':') - 10));
  }
  return labels;
}

TEST(Quorrel, SelectionAndOutputChecks) {
  config::QuorrelConfig config = quiet_config();
  EXPECT_EQ(Quorrel(config).resolve_target_pages(), std::nullopt);
  config.target_pages = "3, 1-2";
  EXPECT_EQ(Quorrel(config).resolve_target_pages(), (std::vector<std::uint32_t>{1, 2, 3}));
  config.target_pages = "5-3";
  EXPECT_EQ(error_of(Quorrel(config), types::PdfBytes{four_pages()}), "invalid --target-pages: invalid range: 5-3");

  config.target_pages.reset();
  config.image_output_dir = "/tmp/images";
  EXPECT_EQ(error_of(Quorrel(config), types::PdfBytes{four_pages()}),
            "invalid config: image_output_dir requires extract_images = true (or image_mode = embed)");
  config.image_mode = config::ImageMode::Embed;
  EXPECT_NO_THROW(Quorrel(config).validate_output_config());
  config.image_mode = config::ImageMode::Off;
  config.extract_images = true;
  EXPECT_NO_THROW(Quorrel(config).validate_output_config());
}

TEST(Quorrel, SelectsPagesAndJoinsTheirTexts) {
  config::QuorrelConfig config = quiet_config();
  config.target_pages = "4,2";
  const ParseResult result = Quorrel(config).parse(types::PdfBytes{four_pages()});
  EXPECT_EQ(result.total_pages, 4u);
  ASSERT_EQ(result.pages.size(), 2u);
  EXPECT_EQ(result.pages[0].pageNum, 2u);
  EXPECT_NE(result.pages[0].text.find("Page 2"), std::string::npos);
  EXPECT_EQ(result.text, result.pages[0].text + "\n\n" + result.pages[1].text);
  EXPECT_FALSE(result.creator);
  EXPECT_FALSE(result.form_type);
}

TEST(Quorrel, XfaPacketsOnlyWhenAskedFor) {
  zyvocr::testing::PdfFixtureBuilder pdf = zyvocr::testing::textDocument(1);
  pdf.raw(1, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /AcroForm 8 0 R >>\nendobj\n");
  pdf.object(8, "<< /Fields [] /XFA [(template) 9 0 R] >>");
  pdf.stream(9, "", "<template/>");
  config::QuorrelConfig config = quiet_config();
  EXPECT_FALSE(Quorrel(config).parse(types::PdfBytes{pdf.build()}).xfa_packets);
  config.extract_xfa_packets = true;
  const ParseResult result = Quorrel(config).parse(types::PdfBytes{pdf.build()});
  ASSERT_TRUE(result.xfa_packets);
  EXPECT_EQ(*result.xfa_packets, (std::vector<types::XfaPacket>{{0, "template", "<template/>", 11}}));
}

TEST(Quorrel, OrientationCorrections) {
  config::QuorrelConfig config = quiet_config();
  config.page_orientation_corrections = {{1, 90}, {3, 45}};
  EXPECT_EQ(error_of(Quorrel(config), types::PdfBytes{four_pages()}),
            "invalid config: page_orientation_corrections: page 3 has angle 45; expected 0, 90, 180 or 270");

  // Page 0 and pages past the end change nothing; 0 degrees neither; 90 and 270 swap the sides.
  config.page_orientation_corrections = {{0, 90}, {5, 180}, {2, 0}, {1, 90}, {3, 270}, {4, 180}};
  const ParseResult result = Quorrel(config).parse(types::PdfBytes{four_pages()});
  ASSERT_EQ(result.pages.size(), 4u);
  const std::vector<std::pair<float, float>> sizes{{792, 612}, {612, 792}, {792, 612}, {612, 792}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(result.pages[i].width, sizes[i].first) << i;
    EXPECT_EQ(result.pages[i].height, sizes[i].second) << i;
  }
  // A counter-clockwise quarter turn puts the page's first line along the left edge, reading upwards.
  ASSERT_FALSE(result.pages[0].textItems.empty());
  const types::TextItem& item = result.pages[0].textItems.front();
  EXPECT_LT(item.x, 396.0f);
  EXPECT_GT(item.height, item.width);
}

TEST(Quorrel, DocumentFactsAndTimingLines) {
  zyvocr::testing::PdfFixtureBuilder pdf = zyvocr::testing::textDocument(1);
  pdf.object(9, "<< /Creator () /Producer (Maker 1.0) >>");
  pdf.trailer = "<< /Size 10 /Root 1 0 R /Info 9 0 R >>";
  config::QuorrelConfig config = quiet_config();
  config.quiet = false;
  config.extract_form_fields = true;
  testing::internal::CaptureStderr();
  const ParseResult result = Quorrel(config).parse(types::PdfBytes{pdf.build()});
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(result.creator);
  EXPECT_EQ(result.producer, "Maker 1.0");
  EXPECT_EQ(result.form_type, 0);

  // Exactly these lines, in this order, the ocr line even with OCR off.
  EXPECT_EQ(timing_labels(lines), (std::vector<std::string>{"extract", "ocr", "project", "total"}));
  EXPECT_NE(lines.find("ms (1 pages)\n"), std::string::npos) << lines;
}

TEST(Quorrel, ComplexityFailureSkipsOnlyThatPage) {
  config::QuorrelConfig config = quiet_config();
  config.include_complexity = true;
  config.quiet = false;
  config.continue_on_page_error = true;
  Quorrel parser(config);
  const Quorrel::PageComplexity measure = [](const pdfium::Document& document, const types::Page& page) {
    if (page.pageNum == 3) throw QuorrelError(QuorrelError::Kind::Message, "no page here");
    return ocr_merge::PageComplexityStats{};
  };
  parser.set_page_complexity(measure);
  testing::internal::CaptureStderr();
  const ParseResult result = parser.parse(types::PdfBytes{four_pages()});
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("[quorrel] complexity failed on page 3: no page here\n"), std::string::npos) << lines;
  ASSERT_EQ(result.pages.size(), 4u);
  for (const types::ParsedPage& page : result.pages) {
    EXPECT_EQ(page.complexity == nullptr, page.pageNum == 3) << page.pageNum;
    if (page.complexity) {
      EXPECT_TRUE(page.complexity->layout.has_value());
    }
  }

  // Measured without a parse: the same page left out, the rest laid out, and only these lines.
  testing::internal::CaptureStderr();
  const std::vector<ocr_merge::PageComplexityStats> measured = parser.measure_complexity(types::PdfBytes{four_pages()});
  const std::string measure_lines = testing::internal::GetCapturedStderr();
  EXPECT_EQ(timing_labels(measure_lines),
            (std::vector<std::string>{"extract", "complexity failed on page 3", "complexity", "layout"}));
  EXPECT_NE(measure_lines.find("ms (4 pages)\n"), std::string::npos) << measure_lines;
  ASSERT_EQ(measured.size(), 3u);
  for (const ocr_merge::PageComplexityStats& stats : measured) EXPECT_TRUE(stats.layout.has_value());

  config.continue_on_page_error = false;
  config.quiet = true;
  Quorrel strict(config);
  strict.set_page_complexity(measure);
  EXPECT_EQ(error_of(strict, types::PdfBytes{four_pages()}), "no page here");
  EXPECT_THROW(strict.measure_complexity(types::PdfBytes{four_pages()}), QuorrelError);
  // Measured for real, every page has one.
  const ParseResult real = Quorrel(config).parse(types::PdfBytes{four_pages()});
  for (const types::ParsedPage& page : real.pages) EXPECT_TRUE(page.complexity) << page.pageNum;
}

TEST(Quorrel, PasswordProtectedDocument) {
  const std::string path = zyvocr::testing::testData("qpdf/enc-XI-R6,V5,U=view,O=master.pdf").string();
  config::QuorrelConfig config = quiet_config();
  EXPECT_EQ(error_of(Quorrel(config), types::PdfPath{path}), "PDF error: password required");
  config.password = "view";
  const ParseResult result = Quorrel(config).parse(types::PdfPath{path});
  EXPECT_EQ(result.total_pages, 30u);
  ASSERT_EQ(result.pages.size(), 30u);
  for (const types::ParsedPage& page : result.pages) {
    EXPECT_NE(page.text.find("Potato " + std::to_string(page.pageNum - 1)), std::string::npos) << page.text;
  }
}

// A failed parse releases the PDFium lock: a parse on another thread opens at once.
TEST(Quorrel, FailedParseLeavesTheLockFree) {
  config::QuorrelConfig bad = quiet_config();
  bad.page_orientation_corrections = {{1, 45}};
  EXPECT_NE(error_of(Quorrel(bad), types::PdfBytes{four_pages()}), "parsed");
  const std::string missing = (zyvocr::testing::ScratchDir().path() / "missing.pdf").string();
  EXPECT_EQ(error_of(Quorrel(quiet_config()), types::PdfPath{missing}).rfind("PDF error: ", 0), 0u);
  auto other = std::async(std::launch::async, [] {
    return Quorrel(quiet_config()).parse(types::PdfBytes{four_pages()}).pages.size();
  });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(other.get(), 4u);
}

// The pages of a parse as a caller would hand them in: number, size and text items.
std::vector<types::Page> pages_of(const ParseResult& parsed_result) {
  std::vector<types::Page> pages;
  for (const types::ParsedPage& parsed : parsed_result.pages) {
    types::Page page;
    page.pageNum = parsed.pageNum;
    page.width = parsed.width;
    page.height = parsed.height;
    page.textItems = parsed.textItems;
    pages.push_back(std::move(page));
  }
  return pages;
}

TEST(Quorrel, ParseFromPages) {
  const ParseResult extracted = Quorrel(quiet_config()).parse(types::PdfBytes{zyvocr::testing::textDocument(2).build()});
  const ParseResult result = Quorrel(quiet_config()).parse_from_pages(pages_of(extracted), {});
  EXPECT_EQ(result.total_pages, 2u);
  ASSERT_EQ(result.pages.size(), 2u);
  EXPECT_NE(result.pages[1].text.find("Page 2"), std::string::npos);
  EXPECT_EQ(result.text, result.pages[0].text + "\n\n" + result.pages[1].text);
  EXPECT_TRUE(result.page_errors.empty());

  // Laid out as a parse is: Markdown joined, blocks when asked for ("Page N" on every page would
  // be a running header otherwise).
  config::QuorrelConfig config = quiet_config();
  config.output_format = config::OutputFormat::Markdown;
  config.extract_blocks = true;
  config.keep_headers_footers = true;
  const ParseResult laid_out = Quorrel(config).parse_from_pages(pages_of(extracted), {});
  ASSERT_EQ(laid_out.pages.size(), 2u);
  EXPECT_EQ(laid_out.text, "Page 1\n\n-----\n\nPage 2");
  ASSERT_TRUE(laid_out.pages[0].blocks);
  EXPECT_EQ(laid_out.pages[0].blocks->size(), 1u);
}

// A document outline gives the headings their levels; the pages' Markdown is joined by a rule,
// and the Markdown line is timed between projection and the total.
TEST(Quorrel, MarkdownOutputWithTheDocumentsOutline) {
  config::QuorrelConfig config = quiet_config();
  config.output_format = config::OutputFormat::Markdown;
  config.quiet = false;
  const std::string path = zyvocr::testing::testData("ocrmypdf/tagged.pdf").string();
  testing::internal::CaptureStderr();
  const ParseResult result = Quorrel(config).parse(types::PdfPath{path});
  EXPECT_EQ(timing_labels(testing::internal::GetCapturedStderr()),
            (std::vector<std::string>{"extract", "ocr", "project", "markdown", "total"}));
  EXPECT_FALSE(result.outline.empty());
  ASSERT_EQ(result.pages.size(), 2u);
  EXPECT_EQ(result.text, result.pages[0].markdown + "\n\n-----\n\n" + result.pages[1].markdown);
  EXPECT_NE(result.pages[0].markdown.find("# Heading\n"), std::string::npos) << result.pages[0].markdown;
  EXPECT_EQ(result.pages[1].markdown.rfind("# Page 2 Heading\n", 0), 0u) << result.pages[1].markdown;
  for (const types::ParsedPage& page : result.pages) EXPECT_FALSE(page.blocks);

  // A batch session hands its outline in; it is used instead of the document's.
  config.quiet = true;
  const Quorrel parser(config);
  const ParseResult batch = parser.parse_resolved(parser.resolve_input(types::PdfPath{path}), std::nullopt, 10,
                                                  std::vector<types::OutlineTarget>{});
  EXPECT_TRUE(batch.outline.empty());

  // Blocks on their own: JSON text stays the joined grid text.
  config.output_format = config::OutputFormat::Json;
  config.extract_blocks = true;
  const ParseResult blocks = Quorrel(config).parse(types::PdfPath{path});
  EXPECT_EQ(blocks.text, blocks.pages[0].text + "\n\n" + blocks.pages[1].text);
  ASSERT_TRUE(blocks.pages[1].blocks);
  ASSERT_FALSE(blocks.pages[1].blocks->empty());
  EXPECT_EQ(blocks.pages[1].blocks->front().kind, "heading");
  EXPECT_EQ(blocks.pages[1].blocks->front().text, "Page 2 Heading");
  EXPECT_EQ(blocks.pages[1].markdown, "");
}

// Two pages of text each showing one picture, the same bytes under two names.
std::string repeated_picture_document() {
  const std::string grey(32 * 32, '\x40');
  std::vector<zyvocr::testing::FixturePage> pages;
  for (const std::string name : {"Im1", "Im2"}) {
    zyvocr::testing::FixturePage page("BT /F1 12 Tf 72 700 Td (A page with a picture.) Tj ET q 200 0 0 200 100 300 cm /" +
                                          name + " Do Q",
                                      {name});
    page.resources = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
    pages.push_back(page);
  }
  return zyvocr::testing::pictureDocument(
      pages, {zyvocr::testing::rawImage("Im1", 32, 32, grey), zyvocr::testing::rawImage("Im2", 32, 32, grey)});
}

TEST(Quorrel, RepeatedImagesAreWrittenOnceAndReferencedByTheFirst) {
  const zyvocr::testing::ScratchDir scratch;
  config::QuorrelConfig config = quiet_config();
  config.output_format = config::OutputFormat::Markdown;
  config.image_mode = config::ImageMode::Embed;
  config.image_output_dir = (scratch.path() / "images").string();
  const ParseResult result = Quorrel(config).parse(types::PdfBytes{repeated_picture_document()});
  ASSERT_EQ(result.images.size(), 2u);
  EXPECT_EQ(result.images[1].duplicateOf, "p1_1");
  EXPECT_EQ(result.images[0].path, (scratch.path() / "images" / "img_p1_1.png").string());
  EXPECT_EQ(result.images[1].path, result.images[0].path);
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "images" / "img_p1_1.png"));
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "images" / "img_p2_1.png"));
  for (const types::ParsedPage& page : result.pages) {
    EXPECT_NE(page.markdown.find("![](img_p1_1.png)"), std::string::npos) << page.markdown;
  }
  EXPECT_EQ(result.text.find("img_p2_1"), std::string::npos) << result.text;

  // A folder that cannot be made fails the parse.
  zyvocr::testing::writeFile(scratch.path() / "file", "x");
  config.image_output_dir = (scratch.path() / "file" / "images").string();
  EXPECT_EQ(error_of(Quorrel(config), types::PdfBytes{repeated_picture_document()}),
            "IO error: Not a directory (os error 20)");
}

// A page as the result reports it; what only later stages read (lines, regions) is left out.
void expect_same_page(const types::ParsedPage& sunk, const types::ParsedPage& kept) {
  EXPECT_EQ(sunk.pageNum, kept.pageNum);
  EXPECT_EQ(sunk.text, kept.text);
  EXPECT_EQ(sunk.markdown, kept.markdown);
  EXPECT_EQ(sunk.textItems, kept.textItems);
  EXPECT_EQ(sunk.blocks, kept.blocks);
  ASSERT_EQ(sunk.complexity != nullptr, kept.complexity != nullptr);
  if (sunk.complexity) {
    EXPECT_EQ(*sunk.complexity, *kept.complexity);
  }
}

// A caller that converts pages as the parse finishes them (the add-on) must get what the result
// would have held: every page once, in page order, each finished (laid out, its image references
// rewritten), and the same document text, whether the pages are laid out or not.
TEST(Quorrel, PagesHandedToASinkAreThePagesOfTheResult) {
  struct Case {
    const char* note;
    std::string document;
    config::OutputFormat format;
    bool blocks;
    bool complexity;
  };
  const std::string tagged = zyvocr::base::fs::readFile(zyvocr::testing::testData("ocrmypdf/tagged.pdf"), 1 << 24);
  const std::vector<Case> cases = {
      {"JSON, finished as projected", tagged, config::OutputFormat::Json, false, true},
      {"JSON with blocks, laid out first", tagged, config::OutputFormat::Json, true, false},
      {"Markdown", tagged, config::OutputFormat::Markdown, true, true},
      {"Markdown with a repeated picture", repeated_picture_document(), config::OutputFormat::Markdown, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    config::QuorrelConfig config = quiet_config();
    config.output_format = c.format;
    config.extract_blocks = c.blocks;
    config.include_complexity = c.complexity;
    config.image_mode = config::ImageMode::Embed;
    const Quorrel parser(config);
    const ParseResult kept = parser.parse(types::PdfBytes{c.document});
    std::vector<types::ParsedPage> sunk;
    const ParseResult streamed =
        parser.parse_resolved(parser.resolve_input(types::PdfBytes{c.document}), std::nullopt, config.max_pages,
                              std::nullopt, nullptr, [&sunk](types::ParsedPage&& page) { sunk.push_back(std::move(page)); });
    EXPECT_TRUE(streamed.pages.empty());
    EXPECT_EQ(streamed.text, kept.text);
    ASSERT_EQ(sunk.size(), kept.pages.size());
    ASSERT_FALSE(sunk.empty());
    for (std::size_t i = 0; i < sunk.size(); ++i) expect_same_page(sunk[i], kept.pages[i]);
  }
}

types::TextItem item_at(float x, float y, float rotation) {
  types::TextItem item;
  item.text = "w";
  item.x = x;
  item.y = y;
  item.width = 10;
  item.height = 10;
  item.rotation = rotation;
  return item;
}

std::vector<float> rotations_kept(stages::ContentFilters filters, std::vector<types::TextItem> items) {
  std::vector<types::Page> pages(1);
  pages[0].width = 100;
  pages[0].height = 200;
  pages[0].textItems = std::move(items);
  stages::apply_content_filters(pages, filters);
  std::vector<float> kept;
  for (const auto& item : pages[0].textItems) kept.push_back(item.rotation + item.x / 1000.0f);
  return kept;
}

TEST(ContentFilters, DiagonalTextAndCropFrame) {
  EXPECT_EQ(rotations_kept({std::nullopt, true},
                           {item_at(0, 0, 88), item_at(0, 0, 181.9f), item_at(0, 0, -2), item_at(0, 0, 3),
                            item_at(0, 0, 45), item_at(0, 0, 270), item_at(0, 0, 357.5f)}),
            (std::vector<float>{88, 181.9f, -2, 270}));
  // A zero frame keeps everything on the page, edges included; a frame keeps what lies wholly in it.
  const std::vector<types::TextItem> items{item_at(0, 0, 0), item_at(90, 190, 0), item_at(95, 0, 0),
                                           item_at(20, 40, 0), item_at(19, 40, 0)};
  EXPECT_EQ(rotations_kept({config::CropBox{}, false}, items).size(), 4u);
  // Frame: left 20, right 90, top 40, bottom 180.
  EXPECT_EQ(rotations_kept({config::CropBox{0.2f, 0.1f, 0.1f, 0.2f}, false}, items),
            (std::vector<float>{0.02f}));
  EXPECT_EQ(rotations_kept({}, items).size(), items.size());
}

}  // namespace
}  // namespace quorrel::parser
