/*
 * Exercises the recognition module from outside: a pixel buffer goes in as a view, an
 * ImageRequestHandler performs a text or barcode request on it, and the tests check payloads, text
 * and boxes. The steps in front of recognition, turning the stored pixels into an upright grey
 * image and choosing languages, are also tested on their own. Input is either a sample page with
 * known text or an image built in memory, so each expected value can be traced to its source. Two
 * tests change environment variables, which belong to the whole process, and put them back before
 * they end. Views only point at pixels, so each buffer stays in a named local while it is in use.
 */
#include "platform/vision/vision.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "platform/vision/tesseract_engine.h"
#include "platform/vision/tests/test_images.h"
#include "tests/support/testdata.h"

namespace zyvocr::platform::vision {
namespace {

using testing::barcodeImage;
using testing::characterErrorRate;
using testing::loadGrey;
using zyvocr::testing::testData;

// Joins the first candidate of each line with newlines. characterErrorRate folds white space, so
// these line breaks need not match those of the ground truth.
std::string joinedText(const std::vector<RecognizedTextObservation>& lines) {
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += '\n';
    text += line.candidates.empty() ? "" : line.candidates[0].string;
  }
  return text;
}

// ---- upright grey image ----------------------------------------------------------------------

struct OrientationCase {
  ImageOrientation orientation;
  int width;
  int height;
  std::vector<std::uint8_t> pixels;
};

TEST(UprightGreyImage, EveryOrientationShowsTheStoredPixelsUpright) {
  // Stored 3 x 2:  1 2 3 / 4 5 6
  const std::vector<std::uint8_t> stored{1, 2, 3, 4, 5, 6};
  const BitmapView view{stored.data(), 3, 2, 3, 1};
  // The six stored values are distinct, so a wrong turn or mirror cannot pass by chance. For
  // `right`, the stored left column 1, 4 read from the bottom up becomes the top row 4 1; for
  // `left`, the stored right column 3, 6 read downwards becomes the top row 3 6. The four
  // quarter-turned cases swap width and height.
  const std::vector<OrientationCase> cases{
      {ImageOrientation::up, 3, 2, {1, 2, 3, 4, 5, 6}},
      {ImageOrientation::upMirrored, 3, 2, {3, 2, 1, 6, 5, 4}},
      {ImageOrientation::down, 3, 2, {6, 5, 4, 3, 2, 1}},
      {ImageOrientation::downMirrored, 3, 2, {4, 5, 6, 1, 2, 3}},
      {ImageOrientation::leftMirrored, 2, 3, {1, 4, 2, 5, 3, 6}},
      {ImageOrientation::right, 2, 3, {4, 1, 5, 2, 6, 3}},
      {ImageOrientation::rightMirrored, 2, 3, {6, 3, 5, 2, 4, 1}},
      {ImageOrientation::left, 2, 3, {3, 6, 2, 5, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    const GreyImage upright = uprightGreyImage(view, c.orientation);
    EXPECT_EQ(upright.width, c.width);
    EXPECT_EQ(upright.height, c.height);
    EXPECT_EQ(upright.pixels, c.pixels);
  }
}

TEST(UprightGreyImage, ReadsColourPaddingNegativeStrideAndLaysTransparencyOnWhite) {
  // Two RGBA pixels per row with 4 bytes of padding; stored bottom row first.
  const std::vector<std::uint8_t> bytes{// bottom row: opaque white, transparent
                                        255, 255, 255, 255, 0, 0, 0, 0, 9, 9, 9, 9,
                                        // top row: opaque black, half-covered black (premultiplied)
                                        0, 0, 0, 255, 0, 0, 0, 128, 9, 9, 9, 9};
  // The view starts at the second stored row, offset 12, and its stride of -12 steps back to
  // offset 0, so the row stored last is the top one. Twelve bytes are two 4-byte pixels plus the
  // padding, whose 9s would show up in the result if they were read as pixels.
  const BitmapView view{bytes.data() + 12, 2, 2, -12, 4};
  const GreyImage upright = uprightGreyImage(view, ImageOrientation::up);
  // With premultiplied colour, the white behind a pixel adds 255 minus its alpha: half-covered
  // black gives 0 + 255 - 128 = 127, and the fully transparent pixel gives 0 + 255 = 255.
  EXPECT_EQ(upright.pixels, (std::vector<std::uint8_t>{0, 127, 255, 255}));

  const std::vector<std::uint8_t> rgb{255, 0, 0, 0, 255, 0};
  // Three channels without padding: the stride of 6 is two 3-byte pixels. One is pure red and one
  // pure green, so each result shows the weight of a single channel.
  const GreyImage fromRgb = uprightGreyImage({rgb.data(), 2, 1, 6, 3}, ImageOrientation::up);
  EXPECT_EQ(fromRgb.pixels, (std::vector<std::uint8_t>{77, 149}));
}

TEST(UprightGreyImage, RejectsViewsItCannotRead) {
  const std::vector<std::uint8_t> bytes(64, 0);
  // In order: no pixels, zero width, two channels with a stride of 2 where a row needs 4 bytes,
  // and a stride of 3 for rows of 4 one-byte pixels.
  const std::vector<BitmapView> bad{
      {nullptr, 2, 2, 2, 1}, {bytes.data(), 0, 2, 2, 1}, {bytes.data(), 2, 2, 2, 2}, {bytes.data(), 4, 2, 3, 1}};
  for (const auto& view : bad) {
    try {
      (void)uprightGreyImage(view, ImageOrientation::up);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test through GoogleTest.
      ADD_FAILURE() << "accepted a bad view";
    } catch (const VisionError& e) {
      EXPECT_EQ(e.errorCode(), VisionErrorCode::invalidImage);
    }
  }
}

// ---- text recognition ------------------------------------------------------------------------

TEST(TextRecognition, ReadsACleanPageWithFewErrorsAndBoxesFromTheBottomLeft) {
  const auto image = loadGrey(testData("tesseract/phototest.tif"));
  const ImageRequestHandler handler(image.view());
  const auto lines = handler.perform(TextRecognitionRequest{});

  // At most two edits per hundred expected characters, counted after white space is folded.
  EXPECT_LE(characterErrorRate(joinedText(lines), testing::readText(testData("tesseract/phototest.txt"))), 0.02);
  ASSERT_GE(lines.size(), 8u);
  // The first line's top edge is the first dark row of the page, measured from the bottom.
  int firstDarkRow = 0;
  // The row bound is tested first, so the iterators stay inside the buffer; a page without a pixel
  // below 128 would end the loop at the image height.
  while (firstDarkRow < image.height && std::none_of(image.pixels.begin() + firstDarkRow * image.width,
                                                     image.pixels.begin() + (firstDarkRow + 1) * image.width,
                                                     [](std::uint8_t p) { return p < 128; })) {
    ++firstDarkRow;
  }
  const auto& first = lines.front().boundingBox;
  // Boxes are fractions of the image with y growing upwards, so y + height is the top edge. On a
  // page 1000 rows high whose first dark row is 100, it would have to lie within 0.01 of 0.9.
  EXPECT_NEAR(first.y + first.height, 1.0 - firstDarkRow / double(image.height), 0.01);
  // Reading order runs down the page, so each bottom edge must be strictly lower than the one
  // before it.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_LT(lines[i].boundingBox.y, lines[i - 1].boundingBox.y) << "line " << i;
  }
  for (const auto& line : lines) {
    const auto& box = line.boundingBox;
    EXPECT_GT(box.width, 0);
    EXPECT_GT(box.height, 0);
    EXPECT_GE(box.x, 0);
    // The slack absorbs floating-point rounding in the sum for a box that touches the edge.
    EXPECT_LE(box.x + box.width, 1.0 + 1e-9);
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.y + box.height, 1.0 + 1e-9);
    // ASSERT rather than EXPECT, because the next checks index the first candidate.
    ASSERT_EQ(line.candidates.size(), 1u);
    EXPECT_GT(line.candidates[0].confidence, 0.5f);
    EXPECT_LE(line.candidates[0].confidence, 1.0f);
  }
}

TEST(TextRecognition, ReadsATurnedPageThroughItsOrientation) {
  const auto expected = testing::readText(testData("tesseract/phototest.txt"));
  struct Case {
    const char* file;
    ImageOrientation orientation;
  };
  // R: turned a quarter clockwise, so seen upright after a counter-clockwise quarter turn.
  for (const Case& c : {Case{"tesseract/phototest-rotated-R.png", ImageOrientation::left},
                        Case{"tesseract/phototest-rotated-L.png", ImageOrientation::right},
                        Case{"tesseract/phototest-rotated-180.png", ImageOrientation::down}}) {
    SCOPED_TRACE(c.file);
    const auto image = loadGrey(testData(c.file));
    const auto lines = ImageRequestHandler(image.view(), c.orientation).perform(TextRecognitionRequest{});
    // All three turned files are held to the upright page's text and to the same limit as the
    // upright page.
    EXPECT_LE(characterErrorRate(joinedText(lines), expected), 0.02);
  }
}

TEST(TextRecognition, MinimumTextHeightDropsLowerLines) {
  const auto image = loadGrey(testData("tesseract/phototest.tif"));
  const ImageRequestHandler handler(image.view());
  TextRecognitionRequest request;
  request.recognitionLevel = RecognitionLevel::fast;
  request.usesLanguageCorrection = false;
  const auto all = handler.perform(request);
  // Without this check, the empty result expected at the end could come from a page on which
  // nothing was read at all.
  ASSERT_FALSE(all.empty());
  double tallest = 0;
  for (const auto& line : all) tallest = std::max(tallest, line.boundingBox.height);
  // Just above the tallest line, so every line falls below the limit. The added 0.001 also
  // outweighs what the conversion from double to float may round away. The rest of the request
  // stays the same, so only the height limit can empty the result.
  request.minimumTextHeight = static_cast<float>(tallest) + 0.001f;
  EXPECT_TRUE(handler.perform(request).empty());
}

TEST(TextRecognition, RefusesLanguagesItCannotRead) {
  const std::vector<std::uint8_t> white(16 * 16, 255);
  const ImageRequestHandler handler({white.data(), 16, 16, 16, 1});
  TextRecognitionRequest request;
  // A supported language comes first, so the error has to name the entry that failed and not
  // simply the first one.
  request.recognitionLanguages = {"en-US", "xx-YY"};
  try {
    (void)handler.perform(request);
    ADD_FAILURE() << "accepted an unknown language";
  } catch (const VisionError& e) {
    EXPECT_EQ(e.errorCode(), VisionErrorCode::unsupportedLanguage);
    EXPECT_STREQ(e.what(), "Text recognition does not support the language \"xx-YY\".");
  }

  zyvocr::testing::ScratchDir emptyData;
  const char* old = std::getenv("TESSDATA_PREFIX");
  // Copied before setenv runs, because changing the environment may invalidate the pointer getenv
  // returned.
  const std::string saved = old ? old : "";
  // An empty data directory separates the two errors: zh-Hant is a known language, but its data
  // cannot be found there.
  setenv("TESSDATA_PREFIX", emptyData.path().c_str(), 1);
  request.recognitionLanguages = {"zh-Hant"};
  try {
    (void)handler.perform(request);
    ADD_FAILURE() << "accepted a language without data";
  } catch (const VisionError& e) {
    EXPECT_EQ(e.errorCode(), VisionErrorCode::languageDataMissing);
    EXPECT_STREQ(e.what(),
                 "The language data for \"zh-Hant\" is not installed. Install the package tesseract-ocr-chi-tra "
                 "and try again.");
  }
  // Unset and set are restored differently, since an empty value is not the same as none. Tests
  // that run later in this process need the real data directory again.
  if (old) {
    setenv("TESSDATA_PREFIX", saved.c_str(), 1);
  } else {
    unsetenv("TESSDATA_PREFIX");
  }
}

// The recogniser cannot detect a language: without chosen languages it reads the locale's language,
// when its data is installed, and English.
TEST(AutomaticLanguages, FollowTheLocaleLanguageThenEnglish) {
  zyvocr::testing::ScratchDir data;
  // The files hold only "x": the choice of languages depends on which names are present, and no
  // engine is loaded from them.
  for (const char* name : {"eng", "deu", "nor"}) zyvocr::testing::writeFile(data.path() / (std::string(name) + ".traineddata"), "x");
  struct Case {
    std::optional<std::string> locale;
    std::vector<std::string> expected;
  };
  // Territory, encoding and modifier do not matter, nor does letter case: de_AT@euro and DE both
  // give de-DE. An English locale yields en-US once, not twice, and C, POSIX or no locale leaves
  // English alone.
  const Case cases[] = {
      {"de_DE.UTF-8", {"de-DE", "en-US"}},
      {"de_AT@euro", {"de-DE", "en-US"}},
      {"DE", {"de-DE", "en-US"}},
      {"nb_NO.UTF-8", {"nb-NO", "en-US"}},
      {"fr_FR.UTF-8", {"en-US"}},  // French data not installed
      {"en_GB.UTF-8", {"en-US"}},
      {"C.UTF-8", {"en-US"}},
      {"POSIX", {"en-US"}},
      {std::nullopt, {"en-US"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.value_or("(none)"));
    EXPECT_EQ(automaticLanguagesIn(data.path(), c.locale), c.expected);
  }

  // LC_ALL, then LC_MESSAGES, then LANG; an empty value counts as unset.
  const std::map<std::string, std::string> environment{{"LC_ALL", ""}, {"LC_MESSAGES", "de_DE"}, {"LANG", "fr_FR"}};
  // Stands in for getenv, including its null for an unknown name. The returned pointers refer to
  // strings in the map, which outlives the calls.
  const auto lookup = [&](const char* name) -> const char* {
    const auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
  };
  EXPECT_EQ(userLocaleName(lookup), "de_DE");
  EXPECT_EQ(userLocaleName([](const char*) -> const char* { return nullptr; }), std::nullopt);

  // A request without languages is configured with them.
  const auto saved = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
  };
  const auto oldPrefix = saved("TESSDATA_PREFIX");
  const auto oldAll = saved("LC_ALL");
  setenv("TESSDATA_PREFIX", data.path().c_str(), 1);
  // LC_ALL is consulted first, so whatever LC_MESSAGES and LANG hold on the machine cannot change
  // the outcome.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  TextRecognitionRequest request;
  request.automaticallyDetectsLanguage = true;
  // EXPECT lets the test go on after a mismatch, so the variables below are restored either way.
  EXPECT_EQ(engineConfigurationFor(request).trainedData, "deu+eng");
  restore("TESSDATA_PREFIX", oldPrefix);
  restore("LC_ALL", oldAll);
}

TEST(TextRecognition, ThreadsRecogniseAtOnceWithTheirOwnEngines) {
  const auto image = loadGrey(testData("tesseract/phototest.tif"));
  const std::string reference = joinedText(ImageRequestHandler(image.view()).perform(TextRecognitionRequest{}));
  // Sized before the threads start and never resized while they run; each thread writes only its
  // own element, so no lock is needed.
  std::vector<std::string> results(3);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      // Each thread alternates two configurations, as a page with orientation detection does.
      TextRecognitionRequest fast;
      fast.recognitionLevel = RecognitionLevel::fast;
      fast.usesLanguageCorrection = false;
      const ImageRequestHandler handler(image.view());
      (void)handler.perform(fast);
      results[i] = joinedText(handler.perform(TextRecognitionRequest{}));
    });
  }
  // The results may be read only after every join. Comparing them here also keeps the assertions
  // on the main thread.
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, reference);
}

// ---- barcodes --------------------------------------------------------------------------------

TEST(BarcodeDetection, DecodesQrAndCode128WithTheirBoxes) {
  struct Case {
    ZXing::BarcodeFormat format;
    const char* payload;
    const char* symbology;
    // A `barHeight` of 0 draws the symbol at its own height, as a matrix code needs; a positive
    // one repeats the first module row for that many pixels.
    int left, top, scale, barHeight;
  };
  const int W = 600;
  const int H = 400;
  for (const Case& c : {Case{ZXing::BarcodeFormat::QRCode, "https://example.com/zyv?page=1", "QRCode", 40, 60, 6, 0},
                        Case{ZXing::BarcodeFormat::Code128, "ZYV-0042-abc", "Code128", 100, 250, 3, 80}}) {
    SCOPED_TRACE(c.symbology);
    const auto image = barcodeImage(c.format, c.payload, W, H, c.left, c.top, c.scale, c.barHeight);
    const auto found = ImageRequestHandler(image.view()).perform(BarcodeDetectionRequest{});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].payload, std::string(c.payload));
    EXPECT_EQ(found[0].symbology, c.symbology);
    // The symbol's left edge and (bottom-left space) its vertical extent.
    const auto& box = found[0].boundingBox;
    EXPECT_NEAR(box.x, c.left / double(W), 0.02);
    EXPECT_LT(box.y + box.height, 1.0 - c.top / double(H) + 0.02);
    // The QR symbol's top edge is expected at 1 - 60/400 = 0.85, give or take 0.02. The Code 128
    // bars start at 1 - 250/400 = 0.375 and are 80/400 = 0.2 tall, so the box may begin anywhere
    // within the bars, from 0.175 up to 0.395.
    EXPECT_GT(box.y + box.height, 1.0 - c.top / double(H) - (c.barHeight > 0 ? 0.2 : 0.02));
    EXPECT_GT(box.width, 0);
    EXPECT_GT(box.height, 0);
  }
}

TEST(BarcodeDetection, BoxesFollowTheOrientation) {
  // A QR symbol in the stored image's top-left corner lies in the upright image's top-right corner
  // once the image is turned a quarter clockwise.
  const auto image = barcodeImage(ZXing::BarcodeFormat::QRCode, "turned", 300, 200, 10, 10, 3);
  const auto found = ImageRequestHandler(image.view(), ImageOrientation::right).perform(BarcodeDetectionRequest{});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].payload, std::string("turned"));
  // The upright image is 200 x 300. A 21-module symbol at 3 pixels per module covers 10 to 73 on
  // both stored axes, so upright it spans about x 127 to 190 of 200, and its lower edge lies near
  // 1 - 73/300 = 0.76.
  EXPECT_GT(found[0].boundingBox.x, 0.5);
  EXPECT_GT(found[0].boundingBox.y, 0.5);
}

TEST(BarcodeDetection, ReadsEverySymbolOfAPageWithSeveral) {
  // Several linear symbols read at once made the barcode library fail an internal assertion and
  // abort the process; every payload must come back instead.
  struct Symbol {
    ZXing::BarcodeFormat format;
    const char* payload;
    int left, top, scale, barHeight;
  };
  struct Case {
    const char* name;
    int width, height;
    std::vector<Symbol> symbols;
  };
  using F = ZXing::BarcodeFormat;
  // drawBarcode does not clip, so a new case must leave room on its canvas for every symbol. An
  // EAN-13 payload needs a matching check digit: here the weighted sum of the first twelve digits
  // is 89, and the final 1 brings it to 90. The last two cases expect an empty result rather than
  // an exception.
  const std::vector<Case> cases{
      {"two Code 128", 700, 500, {{F::Code128, "FIRST-128", 60, 40, 3, 90}, {F::Code128, "SECOND-128", 60, 300, 3, 90}}},
      {"two Code 128 side by side", 900, 200,
       {{F::Code128, "LEFT-1", 20, 40, 2, 90}, {F::Code128, "RIGHT-2", 480, 40, 2, 90}}},
      {"QR and EAN-13", 700, 500, {{F::QRCode, "qr next to ean", 40, 40, 5, 0}, {F::EAN13, "4006381333931", 300, 300, 3, 100}}},
      // Debian's reader does not read the Data Matrix or Aztec symbols its own writer draws; PDF417
      // stands in for a second matrix symbology.
      {"QR, PDF417 and Code 128", 800, 600,
       {{F::QRCode, "the qr", 40, 40, 5, 0},
        {F::PDF417, "the pdf417", 400, 40, 2, 0},
        {F::Code128, "THE-CODE-128", 60, 400, 3, 90}}},
      {"a blank page", 300, 200, {}},
      {"a 1-pixel image", 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = testing::whiteCanvas(c.width, c.height);
    // A multiset ignores the order in which symbols are found but counts repeats, so a symbol
    // reported twice fails the comparison.
    std::multiset<std::string> expected;
    for (const Symbol& s : c.symbols) {
      testing::drawBarcode(image, s.format, s.payload, s.left, s.top, s.scale, s.barHeight);
      expected.insert(s.payload);
    }
    std::multiset<std::string> payloads;
    for (const auto& found : ImageRequestHandler(image.view()).perform(BarcodeDetectionRequest{})) {
      // A result without a payload enters as an empty string, which no case expects, so it fails
      // instead of being skipped.
      payloads.insert(found.payload.value_or(""));
    }
    EXPECT_EQ(payloads, expected);
  }
}

TEST(BarcodeDetection, APlainPageHasNone) {
  const std::vector<std::uint8_t> white(200 * 100, 255);
  // Finding nothing is an ordinary empty result, not an error.
  EXPECT_TRUE(ImageRequestHandler({white.data(), 200, 100, 200, 1}).perform(BarcodeDetectionRequest{}).empty());
}

}  // namespace
}  // namespace zyvocr::platform::vision
