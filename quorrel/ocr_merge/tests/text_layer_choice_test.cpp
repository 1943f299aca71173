// Words and dictionary-like words of a text, the measure by which a page's own text layer and its
// recognition are weighed against each other.
#include <gtest/gtest.h>

#include "quorrel/ocr_merge/text_layer_choice.h"

namespace quorrel::ocr_merge {
namespace {

TEST(TextLayerChoice, CountsWordsAndDictionaryLikeWords) {
  const struct {
    const char* text;
    WordMeasure expected;
  } cases[] = {
      {"The (quick) brown fox, jumps!", {5, 5}},
      {"don't self-made E-mail RAPIDE Über", {5, 5}},
      {"12.5% #90 $43,456.78 — & /", {3, 0}},       // numbers are words, punctuation alone is none
      {"tHe MarchI THe cliffs,the", {4, 0}},         // odd capitals, two words run together
      {"Xqz brwn fer ig", {4, 2}},                   // no vowel: Xqz and brwn; fer and ig pass
      {"by my rhythm", {3, 3}},                      // y stands in for a vowel
      {"A I o", {3, 0}},                             // single letters
      {"Ελλάδα Москва 東京 abcД", {4, 3}},           // one script each, except the last
  };
  for (const auto& c : cases) {
    WordMeasure measure;
    measure.add(c.text);
    EXPECT_EQ(measure.words, c.expected.words) << c.text;
    EXPECT_EQ(measure.dictionary_like, c.expected.dictionary_like) << c.text;
  }
}

}  // namespace
}  // namespace quorrel::ocr_merge
