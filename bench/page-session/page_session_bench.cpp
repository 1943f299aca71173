// Runs 1,000 page-session requests on one PDF (renders that keep or only preview the page, resets,
// and a layout every 50th request) and prints the peak resident memory after 100 and after 1,000
// requests. Memory returned after every answer keeps the two figures about equal.
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ZyvOCRHelper/recognition/page_session.h"
#include "base/json/json.h"
#include "base/tempfile/tempfile.h"
#include "platform/pdfkit/testing/pdf_fixture.h"

namespace {

// Feeds one session object 1,000 JSON request lines inside this process, so the process's own
// resource record covers the session's memory. The figure is a high-water mark in KiB on Linux
// that never falls, so memory that piles up after request 100 shows as a higher second figure. An
// image token from a render answer is carried over to the next layout request. The first failure
// answer ends the run with status 1.
long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Spliced unescaped into the layout request, so it must stay a valid JSON object.
const char* kSettings = R"({"preferredRevision":3,"recognitionLanguages":["en-US"],"customWords":[],
  "useLanguageCorrection":true,"minimumTextHeight":0,"wrapMode":"input","lineSpacing":1,
  "repairHyphenatedLineBreaks":false,"normalizePunctuationSpacing":false,"collapseRepeatedBlankLines":false,
  "usePostProcessing":false,"postProcessSteps":[],"applySmartQuotes":true,"maxParallelOcrPages":4,
  "autoDetectPageOrientation":false,"compressImages":true,"compressionRatio":0.9,"flattenPdfContent":false,
  "screenshotSound":true})";

}  // namespace

int main() {
  using namespace zyvocr;
  auto folder = base::tempfile::TempDir::create("page-session-bench");
  platform::pdfkit::testing::FixturePage page;
  page.content = "BT /F1 36 Tf 72 600 Td (PAGE SESSION BENCH) Tj ET";
  const std::filesystem::path source = folder / "doc.pdf";
  // The temporary stream is closed at the end of this statement, so the four-page file is complete
  // before the first request.
  std::ofstream(source, std::ios::binary) << platform::pdfkit::testing::makePdf({page, page, page, page});

  ZyvOCRPageSession session;
  std::string token;
  for (int i = 1; i <= 1000; ++i) {
    std::string line;
    // Multiples of 50 are also multiples of 10, so this test must come first; without a token the
    // request falls through to a reset. Request 49 is odd and asks to retain its image, just ahead
    // of the layout at 50.
    if (i % 50 == 0 && !token.empty()) {
      line = R"({"version":1,"requestId":"l","operation":"layout","imageToken":")" + token + R"(","settings":)" +
             kSettings + "}";
    } else if (i % 10 == 0) {
      line = R"({"version":1,"requestId":"z","operation":"reset"})";
    } else {
      const auto output = folder / ("page-" + std::to_string(i) + ".png");
      // Odd requests retain the image and even ones do not, while the page index cycles through 0
      // to 3: request 5 keeps page 1, request 6 only previews page 2.
      line = base::json::encode(base::json::Value{
          {"version", 1},
          {"requestId", std::to_string(i)},
          {"operation", "render"},
          {"sourceIdentity", ""},
          {"outputPath", output.string()},
          {"retainImage", i % 2 == 1},
          {"inspectBlank", true},
          {"input", {{"path", source.string()}, {"pageIndex", i % 4}, {"maxLongEdge", 1600}}}});
    }
    const auto answer = session.answer(line).toJSON();
    if (answer["kind"] == "failure") {
      std::fprintf(stderr, "request %d failed: %s\n", i, std::string(answer["error"]).c_str());
      return 1;
    }
    if (answer.contains("imageToken")) token = answer["imageToken"];
    // Forgotten once used, so the next layout needs a token from a newer render.
    if (answer["kind"] == "layout") token.clear();
    // Deletes each rendered file so that hundreds of images don't pile up on disk.
    if (answer.contains("render")) std::filesystem::remove(std::string(answer["render"]["path"]));
    if (i == 100) std::printf("peak RSS after 100 requests: %ld KiB\n", peakResidentKiB());
  }
  std::printf("peak RSS after 1000 requests: %ld KiB\n", peakResidentKiB());
  // To be read against the 900 render requests, since every tenth request is a reset or a layout.
  std::printf("PDF opened %lld time(s)\n", static_cast<long long>(session.pdfOpenCount()));
  return 0;
}
