/*
 * Exercises text recognition from plain string functions up to a real page image. Table-driven
 * cases pin how settings become a request, which languages each revision lists and how
 * find-and-replace steps rewrite a text. The bound tests mostly pass a small byte budget, so
 * growth is stopped after a few hundred bytes. The last tests run the recogniser and check that
 * its lines, boxes and errors come through recognizeText, with the steps as the one change to the
 * text.
 */
#include "ZyvOCRHelper/recognition/text_recognition.h"

#include <gtest/gtest.h>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "platform/vision/tests/test_images.h"
#include "platform/vision/vision_error.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using zyvocr::testing::testData;

// The values fixed here are looked for again in the configured request. The height can be compared
// exactly there, because the same float is copied and not computed.
SettingsPayload settingsWith(std::int64_t revision, std::vector<std::string> languages) {
  SettingsPayload s;
  s.preferredRevision = revision;
  s.recognitionLanguages = std::move(languages);
  s.customWords = {"Zyv", "OCR"};
  s.useLanguageCorrection = true;
  s.minimumTextHeight = 0.01f;
  s.lineSpacing = 1.0;
  return s;
}

TEST(ConfigureTextRequest, OrdersLanguagesAndPicksTheRevision) {
  struct Case {
    std::int64_t revision;
    std::vector<std::string> languages;
    std::vector<std::string> expectedLanguages;
    // Empty means that the request's revision must stay unset.
    std::optional<std::int64_t> expectedRevision;
  };
  // What a new request already holds: an empty language list must leave this value in place.
  const std::vector<std::string> untouched{"en-US"};
  // Revision 2 lacks ja-JP and revision 1 lacks fr-FR, so both stay unset; revision 4 is checked
  // against revision 3's list and fails on its number alone. The second case shows the Chinese
  // codes moving to the front while both groups keep their own order.
  const std::vector<Case> cases{
      {3, {}, untouched, 3},
      {3, {"en-US", "yue-Hant", "de-DE", "zh-Hans"}, {"yue-Hant", "zh-Hans", "en-US", "de-DE"}, 3},
      {2, {"ja-JP"}, {"ja-JP"}, std::nullopt},
      {2, {"zh-Hans"}, {"zh-Hans"}, 2},
      {1, {"en-US", "fr-FR"}, {"en-US", "fr-FR"}, std::nullopt},
      {4, {"en-US"}, {"en-US"}, std::nullopt},
      {0, {"en-US"}, {"en-US"}, 0},
      {3, {"xx-YY"}, {"xx-YY"}, std::nullopt},
      {3, {"en-US", "ZH-Hans"}, {"en-US", "ZH-Hans"}, std::nullopt},  // the prefix test is case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.languages) + " revision " + std::to_string(c.revision));
    const auto request = configureTextRequest(settingsWith(c.revision, c.languages));
    EXPECT_EQ(request.recognitionLanguages, c.expectedLanguages);
    EXPECT_EQ(request.automaticallyDetectsLanguage, c.languages.empty());
    EXPECT_EQ(request.revision, c.expectedRevision);
    EXPECT_EQ(request.recognitionLevel, platform::vision::RecognitionLevel::accurate);
    EXPECT_EQ(request.customWords, (std::vector<std::string>{"Zyv", "OCR"}));
    EXPECT_TRUE(request.usesLanguageCorrection);
    EXPECT_EQ(request.minimumTextHeight, 0.01f);
  }
}

TEST(SupportedLanguages, FollowTheRevisionTable) {
  EXPECT_EQ(zyvLatestRecognitionRevision(), 3);
  EXPECT_EQ(zyvSupportedLanguages(1), (std::vector<std::string>{"en-US"}));
  EXPECT_EQ(zyvSupportedLanguages(2).size(), 8u);
  const auto latest = zyvSupportedLanguages(3);
  EXPECT_EQ(latest.size(), 14u);
  EXPECT_EQ(latest.back(), "ru-RU");
  // Zero, negative and too high numbers get the newest list, not an empty one.
  for (std::int64_t other : {0, -1, 4, 1000}) EXPECT_EQ(zyvSupportedLanguages(other), latest) << other;
}

TEST(PostProcessSteps, ApplyActiveStepsInListOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<PostProcessStepPayload> steps;
    bool use;
    std::string expected;
  };
  // In "aaa" the match at 0 is replaced and the search goes on at 2, where the single "a" stays:
  // "ba". In the chained case the second step finds only what the first one wrote.
  const std::vector<Case> cases{
      {"chained", "a", {{std::nullopt, true, "a", "b"}, {std::nullopt, true, "b", "c"}}, true, "c"},
      {"every occurrence, left to right", "aaa x aa", {{"id", true, "aa", "b"}}, true, "ba x b"},
      {"case-sensitive", "Cat cat", {{std::nullopt, true, "cat", "dog"}}, true, "Cat dog"},
      {"inactive and empty inputs skipped",
       "abc",
       {{std::nullopt, false, "a", "X"}, {std::nullopt, true, "", "Y"}},
       true,
       "abc"},
      {"deleting", "1,000", {{std::nullopt, true, ",", ""}}, true, "1000"},
      {"multi-byte text", "caf\u00E9 caf\u00E9", {{std::nullopt, true, "\u00E9", "e"}}, true, "cafe cafe"},
      {"post-processing off", "a", {{std::nullopt, true, "a", "b"}}, false, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsPayload s;
    s.usePostProcessing = c.use;
    s.postProcessSteps = c.steps;
    EXPECT_EQ(applyingPostProcessSteps(c.text, s), c.expected);
  }
}

// Steps that grow the text ("e" -> "ee" forty times would need 2^40 bytes) stop at the page's
// bound with the step named; shrinking and same-length steps never count against it.
TEST(PostProcessSteps, StopAtThePageTextBound) {
  SettingsPayload s;
  s.usePostProcessing = true;
  // Inactive, so it changes nothing, yet it takes number 1 in the list. The doubling steps are
  // therefore 2 to 41, and step 11 is the tenth doubling.
  s.postProcessSteps.push_back({std::nullopt, false, "e", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"});
  for (int i = 0; i < 40; ++i) s.postProcessSteps.push_back({std::nullopt, true, "e", "ee"});
  // Budget 1000: "e" doubles to 512 bytes after list step 10 and would reach 1024 at step 11.
  try {
    (void)applyingPostProcessSteps("e", s, 1000);
    ADD_FAILURE() << "no error";
  } catch (const HelperError& e) {
    // The limit in the message is the fixed page limit, not the budget of 1000 passed here.
    EXPECT_EQ(e.message(),
              "Post-processing step 11 (\u201Ce\u201D \u2192 \u201Cee\u201D) makes the page\u2019s text larger than the "
              "limit of 64 MiB.");
  }
  // Keeps the inactive step and nine doublings: 2^9 = 512 bytes, which fits the budget.
  s.postProcessSteps.resize(10);
  EXPECT_EQ(applyingPostProcessSteps("e", s, 1000), std::string(512, 'e'));
  // The default bound is 64 MiB: 65 matches of a 1 MiB output pass it, refused before building.
  s.postProcessSteps.assign(1, {std::nullopt, true, "e", std::string(std::size_t{1} << 20, 'e')});
  // Three matches grow to 3 MiB and pass. With 65 matches, the room left per match is (67108864 -
  // 65) / 65 = 1032443 bytes, less than the growth of 1048575, so the step is refused.
  EXPECT_EQ(applyingPostProcessSteps(std::string(3, 'e'), s).size(), std::size_t{3} << 20);
  EXPECT_THROW((void)applyingPostProcessSteps(std::string(65, 'e'), s), HelperError);
  // A long step text is shown clipped at a character boundary.
  s.postProcessSteps.assign(1, {std::nullopt, true, "x", std::string(39, 'y') + "\u00E9\u00E9"});
  // The output has 43 bytes and byte 40 is the second half of the first "é", so the cut moves back
  // to 39 and only the "y" run is shown before the ellipsis.
  try {
    (void)applyingPostProcessSteps(std::string(100, 'x'), s, 1000);
    ADD_FAILURE() << "no error";
  } catch (const HelperError& e) {
    EXPECT_NE(e.message().find("\u201C" + std::string(39, 'y') + "\u2026\u201D"), std::string::npos) << e.message();
  }
  // The text starts far above the budget of 10, but a step that shortens it skips the bound check.
  s.postProcessSteps.assign(1, {std::nullopt, true, "ee", "e"});
  EXPECT_EQ(applyingPostProcessSteps(std::string(2000, 'e'), s, 10), std::string(1000, 'e'));
}

TEST(RecognizeText, ReturnsEveryLineWithItsBoxAndTheStepsApplied) {
  const auto image = platform::vision::testing::loadGrey(testData("tesseract/phototest.tif"));
  const platform::vision::ImageRequestHandler handler(image.view());
  SettingsPayload settings = settingsWith(3, {"en-US"});
  settings.minimumTextHeight = 0;

  const auto plain = recognizeText(handler, settings, 0);
  std::string joined;
  for (const auto& o : plain) {
    EXPECT_FALSE(o.isTable.has_value());
    EXPECT_GT(o.box.height, 0);
    joined += o.text + "\n";
  }
  const auto expected = platform::vision::testing::readText(testData("tesseract/phototest.txt"));
  // Recognition need not be perfect: up to 2% character errors against the reference text are
  // accepted.
  EXPECT_LE(platform::vision::testing::characterErrorRate(joined, expected), 0.02);

  settings.usePostProcessing = true;
  // The second input exists only after the first step has run: "quick brown" becomes "slow brown",
  // then "red".
  settings.postProcessSteps = {{std::nullopt, true, "quick", "slow"}, {std::nullopt, true, "slow brown", "red"}};
  const auto stepped = recognizeText(handler, settings, std::nullopt);
  ASSERT_EQ(stepped.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(stepped[i].box, plain[i].box);
    // Steps work on one line at a time, so applying them to the plain line must give the same
    // text.
    EXPECT_EQ(stepped[i].text, applyingPostProcessSteps(plain[i].text, settings));
  }
  // Makes sure the phrase was read within one line; without it the steps could have had nothing to
  // replace and the comparison above would prove little.
  EXPECT_NE(joined.find("quick brown"), std::string::npos);
}

TEST(RecognizeText, PassesRecognitionErrorsThrough) {
  const std::vector<std::uint8_t> white(32 * 32, 255);
  const platform::vision::ImageRequestHandler handler({white.data(), 32, 32, 32, 1});
  // The unknown code leaves the revision unset but is still handed to the recogniser. The error
  // must arrive with its own type, not wrapped in a HelperError.
  EXPECT_THROW((void)recognizeText(handler, settingsWith(3, {"tlh-QO"}), 2), platform::vision::VisionError);
}

}  // namespace
}  // namespace zyvocr
