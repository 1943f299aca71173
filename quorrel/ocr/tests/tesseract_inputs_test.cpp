// What the Tesseract engine makes of its inputs before and after Tesseract runs: the language
// list, the data directory, the raster's layout and resolution, and the words it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorrel/error/error.h"
#include "quorrel/ocr/tesseract/data_directory.h"
#include "quorrel/ocr/tesseract/language_codes.h"
#include "quorrel/ocr/tesseract/raster_layout.h"
#include "quorrel/ocr/tesseract/tesseract_ocr_engine.h"
#include "quorrel/ocr/tesseract/word_reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/scoped_env.h"

namespace quorrel::ocr::tesseract {
namespace {

using zyvocr::testing::errorOf;
using zyvocr::testing::ScopedEnv;

TEST(TesseractLanguages, ListsMapToTesseractCodes) {
  struct Case {
    std::string language;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases{
      {"en+de", {"eng", "deu"}},
      {" fr ", {"fra"}},
      {"zh-TW", {"chi_tra"}},
      {"ZH-tw", {"chi_tra"}},
      {"zh", {"chi_sim"}},
      {"ENG", {"ENG"}},  // three-letter codes are not in the table: kept as given
      {"pl", {"pl"}},
      {"eng++deu", {"eng", "deu"}},
      {"eng+ +deu", {"eng", "deu"}},
      {"\u00a0en\u3000+deu", {"eng", "deu"}},  // Unicode white space is trimmed too
      {"script/Latin+eng", {"script/Latin", "eng"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(tesseract_language_codes(c.language), c.codes);
  }
  EXPECT_EQ(TesseractOcrEngine::normalize_language_code(" EN "), "eng");
  EXPECT_EQ(TesseractOcrEngine::normalize_language_code(" Eng "), "Eng");
}

// A code becomes a file name and part of a download address, so anything that could leave the
// data directory or the repository is refused; a list naming nothing is a configuration mistake.
TEST(TesseractLanguages, ListsNamingNoLanguageOrAForeignCodeFail) {
  EXPECT_THROW(tesseract_language_codes(""), error::QuorrelError);
  for (const std::string language : {"", "+", " + ", "\t"}) {
    SCOPED_TRACE(language);
    EXPECT_EQ(errorOf([&] { tesseract_language_codes(language); }),
              "no OCR language given: the ocrLanguage setting \"" + language + "\" names no language");
  }
  for (const std::string code : {"../x", "/etc/passwd", "script/../x", "eng.x", "a b", "script/", "de\u00e9",
                                 "x?y", "script/script/Latin"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(errorOf([&] { tesseract_language_codes("eng+" + code); }),
              "invalid OCR language code \"" + code +
                  "\": a code is made of letters, digits and underscores, optionally after \"script/\"");
  }
}

TEST(TesseractDataDirectory, FirstOfSettingPrefixAndUserFolder) {
  struct Case {
    std::optional<std::string> setting;
    std::optional<std::string> prefix;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  };
  const std::string notUTF8 = "/bad\xff";
  const std::vector<Case> cases{
      {"/set/tessdata", "/prefix", "/xdg", "/home/u", "/set/tessdata"},
      {"", "/prefix", "/xdg", "/home/u", "."},  // an empty setting is the current directory too
      {std::nullopt, "/prefix", "/xdg", "/home/u", "/prefix"},
      {std::nullopt, "", "/xdg", "/home/u", "."},  // empty TESSDATA_PREFIX: the current directory
      {std::nullopt, notUTF8, "/xdg", "/home/u", "/xdg/quorrel/tessdata"},
      {std::nullopt, std::nullopt, "/xdg", "/home/u", "/xdg/quorrel/tessdata"},
      {std::nullopt, std::nullopt, "relative", "/home/u", "/home/u/.local/share/quorrel/tessdata"},
      {std::nullopt, std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/quorrel/tessdata"},
      {std::nullopt, std::nullopt, std::nullopt, notUTF8, "tessdata"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "tessdata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const ScopedEnv env({{"TESSDATA_PREFIX", c.prefix}, {"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}});
    EXPECT_EQ(tessdata_directory(c.setting).string(), c.expected);
  }
}

TEST(TesseractRaster, BytesPerPixelFollowTheBufferLength) {
  struct Case {
    std::size_t length;
    RasterLayout expected;
  };
  const std::vector<Case> cases{
      {5000, {100, 50, 1, 100}},
      {15000, {100, 50, 3, 300}},
      {15001, {100, 50, 3, 300}},  // a partial pixel at the end is ignored
      {20000, {100, 50, 4, 400}},
      {90000, {100, 50, 4, 400}},  // at most 4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(raster_layout(c.length, 100, 50), c.expected);
  }
}

// Tesseract reads whatever memory it is told is there, so a raster that does not fill its rows
// must never reach it; 2 bytes per pixel is a format it cannot convert.
TEST(TesseractRaster, RastersTesseractCannotTakeFailFirst) {
  struct Case {
    std::size_t length;
    std::uint32_t width;
    std::uint32_t height;
    std::string reason;
  };
  const std::string badSize = ": Tesseract needs a width and height from 1 to 2147483647";
  const std::vector<Case> cases{
      {10000, 100, 50, ": 2 bytes per pixel is no raster format Tesseract reads"},
      {14999, 100, 50, ": 2 bytes per pixel is no raster format Tesseract reads"},
      {4999, 100, 50, ": the bytes do not fill its rows"},
      {0, 100, 50, ": the bytes do not fill its rows"},
      {100, 0, 50, badSize},
      {100, 50, 0, badSize},
      {100, 0x80000000u, 1, badSize},
      {100, 1, 0xffffffffu, badSize},
      {100, 0x7fffffffu, 0x7fffffffu, ": the bytes do not fill its rows"},
  };
  for (const auto& c : cases) {
    const std::string raster = std::to_string(c.width) + " x " + std::to_string(c.height) + " raster of " +
                               std::to_string(c.length) + " bytes";
    SCOPED_TRACE(raster);
    EXPECT_EQ(errorOf([&] { raster_layout(c.length, c.width, c.height); }), "cannot recognise a " + raster + c.reason);
  }
}

TEST(TesseractRaster, ResolutionRoundsHalvesAwayAndSaturates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<float, int>> cases{
      {149.5f, 150}, {149.49f, 149}, {150.0f, 150}, {nan, 0},       {-0.5f, -1},
      {3e9f, 2147483647}, {inf, 2147483647}, {-inf, -2147483647 - 1},
  };
  for (const auto& [dpi, expected] : cases) {
    SCOPED_TRACE(dpi);
    EXPECT_EQ(source_resolution(dpi), expected);
  }
}

// Words as a list, read through the same loop as Tesseract's iterator.
class ListedWords final : public WordCursor {
 public:
  struct Word {
    std::optional<std::string> text;
    std::optional<std::array<int, 4>> box;
    std::optional<float> confidence;
  };
  explicit ListedWords(std::vector<Word> words) : words_(std::move(words)) {}
  std::optional<std::string> text() override { return current().text; }
  std::optional<std::array<int, 4>> box() override { return current().box; }
  std::optional<float> confidence() override { return current().confidence; }
  bool next() override { return ++at_ < words_.size(); }

 private:
  const Word& current() const {
    static const Word none;
    return at_ < words_.size() ? words_[at_] : none;
  }
  std::vector<Word> words_;
  std::size_t at_ = 0;
};

TEST(TesseractWords, KeepsReadableConfidentWordsWithText) {
  const std::array<int, 4> box{10, 20, 30, 40};
  ListedWords words(std::vector<ListedWords::Word>{
      {"low", box, 30.0f},             // exactly 0.3: dropped
      {"kept", box, 31.0f},            // 0.31
      {"  ", box, 95.0f},              // blank
      {"\u3000", box, 95.0f},          // blank in Unicode's sense
      {std::nullopt, box, 95.0f},      // unreadable text
      {"nobox", std::nullopt, 95.0f},  // unreadable box
      {"noconf", box, std::nullopt},
      {" padded ", std::array<int, 4>{1, 2, 3, 4}, 100.0f},  // kept as Tesseract gave it
  });
  const auto results = read_words(words);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].text, "kept");
  EXPECT_EQ(results[0].confidence, 0.31f);
  EXPECT_EQ(results[0].bbox, (std::array<float, 4>{10, 20, 30, 40}));
  EXPECT_FALSE(results[0].polygon.has_value());
  EXPECT_EQ(results[1].text, " padded ");
  EXPECT_EQ(results[1].confidence, 1.0f);

  ListedWords nothing(std::vector<ListedWords::Word>{});
  EXPECT_TRUE(read_words(nothing).empty());
}

}  // namespace
}  // namespace quorrel::ocr::tesseract
