/*
 * Builds the shared settings text and splits program output into lines.
 */
#include "tests/support/fixtures.h"

#include "base/unicode/lines.h"

namespace zyvocr::testing {

// The literal ends right after the last key, and the flag and closing brace are appended. It holds
// no line feed, so it fits inside a one-line request.
std::string sampleSettingsJSON(bool screenshotSound) {
  return std::string(R"({"preferredRevision":3,"recognitionLanguages":["en-US"],"customWords":[],)"
                     R"("useLanguageCorrection":true,"minimumTextHeight":0,"wrapMode":"input","lineSpacing":1,)"
                     R"("repairHyphenatedLineBreaks":false,"normalizePunctuationSpacing":false,)"
                     R"("collapseRepeatedBlankLines":false,"usePostProcessing":false,"postProcessSteps":[],)"
                     R"("applySmartQuotes":true,"maxParallelOcrPages":4,"autoDetectPageOrientation":false,)"
                     R"("compressImages":true,"compressionRatio":0.9,"flattenPdfContent":false,"screenshotSound":)") +
         (screenshotSound ? "true" : "false") + "}";
}

std::vector<std::string> outputLines(const std::string& text) {
  std::vector<std::string> lines = base::unicode::splitOnLineFeed(text);
  // Drops one empty piece at most: "a\n" gives one line, "a\n\n" gives "a" and an empty line.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace zyvocr::testing
