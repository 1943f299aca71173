// Guards the language list's names, flags and order, and the file-types answer.
#include "ZyvOCRHelper/protocol/languages.h"

#include <gtest/gtest.h>

namespace zyvocr {
namespace {

// The list is sorted by name and not by code, which is why zh-Hans, named "Chinese Simplified",
// comes before en-US. The repeated en-US is kept.
TEST(Languages, NamesFlagsAndStableOrder) {
  const LanguagesResponse r = languagesFrom({"zh-Hans", "en-US", "xx-future", "de-DE", "Aa-upper", "en-US"});
  EXPECT_EQ(r.latestRevision, 3);
  std::vector<std::string> codes;
  for (const auto& l : r.languages) codes.push_back(l.code);
  // Capitals sort before small letters; equal names keep their input order.
  EXPECT_EQ(codes, (std::vector<std::string>{"Aa-upper", "zh-Hans", "en-US", "en-US", "de-DE", "xx-future"}));
  // The three encoded entries show the flag variants: a glyph, a country code, or no flag field at
  // all for an unknown code, whose name is then the code itself.
  EXPECT_EQ(base::json::encode(r.languages[1].toJSON()),
            "{\"code\":\"zh-Hans\",\"flagGlyph\":\"\u7B80\",\"name\":\"Chinese Simplified\"}");
  EXPECT_EQ(base::json::encode(r.languages[2].toJSON()), R"j({"code":"en-US","flagCode":"US","name":"English (US)"})j");
  EXPECT_EQ(base::json::encode(r.languages[5].toJSON()), R"({"code":"xx-future","name":"xx-future"})");
}

TEST(Languages, EmptyListStillCarriesTheRevision) {
  EXPECT_EQ(base::json::encode(languagesFrom({}).toJSON()), R"({"languages":[],"latestRevision":3})");
}

TEST(FileTypes, BuiltInImagesPlusPdfSortedOnce) {
  EXPECT_EQ(base::json::encode(fileTypesResponse()),
            R"({"extensions":["bmp","gif","heic","heif","jp2","jpeg","jpg","pdf","png","tif","tiff","webp"]})");
  // The response adds pdf on top of this set, so code asking for image extensions must not expect
  // it here.
  EXPECT_EQ(imageExtensions().count("pdf"), 0u);
  EXPECT_EQ(imageExtensions().count("svg"), 0u);
}

}  // namespace
}  // namespace zyvocr
