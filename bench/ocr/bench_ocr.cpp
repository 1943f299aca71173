// OCR of a generated 12-page PDF with known text through the helper's "ocr" command (all pages,
// its worker pool) against `OMP_THREAD_LIMIT=1 tesseract` run over the same page images one after
// another. Prints both times, their ratio and the target 1.3 / min(cores, 4), both texts'
// character error rates against the known text, and the helper's peak resident memory.
//
// Usage: bench_ocr [pages] [helper]   (defaults: 12 pages, the helper built beside this program)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ZyvOCRHelper/protocol/ocr_records.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "ZyvOCRHelper/recognition/ocr_workers.h"
#include "base/json/json.h"
#include "base/process/process.h"
#include "base/tempfile/tempfile.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "platform/vision/tests/test_images.h"

namespace {

using Clock = std::chrono::steady_clock;
using zyvocr::platform::pdfkit::testing::FixturePage;
using zyvocr::platform::vision::testing::characterErrorRate;

const char* const kWords[] = {"quarterly", "report", "invoice",  "customer", "balance", "payment", "shipping",
                              "account",   "total",  "received", "order",    "number",  "delivery", "schedule",
                              "office",    "market", "product",  "service",  "contract", "period"};

// Lines of ordinary words and figures, different on every page.
std::vector<std::string> pageLines(int page) {
  std::vector<std::string> lines{"Page " + std::to_string(page + 1) + " of the benchmark document"};
  unsigned state = 2654435761u * static_cast<unsigned>(page + 1);
  for (int line = 0; line < 32; ++line) {
    std::string text;
    for (int word = 0; word < 8; ++word) {
      state = state * 1103515245u + 12345u;
      if (!text.empty()) text += ' ';
      text += kWords[(state >> 16) % (sizeof kWords / sizeof kWords[0])];
    }
    text += " " + std::to_string(1000 + (state >> 8) % 9000) + ".";
    lines.push_back(text);
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

FixturePage benchPage(int page) {
  FixturePage fixture;
  fixture.content = "BT /F1 11 Tf 18 TL 60 740 Td\n";
  for (const auto& line : pageLines(page)) fixture.content += "(" + line + ") '\n";
  fixture.content += "ET\n";
  return fixture;
}

std::string settingsJSON() {
  return R"({"preferredRevision":3,"recognitionLanguages":["en-US"],"customWords":[],"useLanguageCorrection":true,)"
         R"("minimumTextHeight":0,"wrapMode":"input","lineSpacing":0,"repairHyphenatedLineBreaks":false,)"
         R"("normalizePunctuationSpacing":false,"collapseRepeatedBlankLines":true,"usePostProcessing":false,)"
         R"("postProcessSteps":[],"applySmartQuotes":false,"maxParallelOcrPages":8,)"
         R"("autoDetectPageOrientation":false,"compressImages":false,"compressionRatio":0.8,)"
         R"("flattenPdfContent":false,"screenshotSound":false})";
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int pageCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
#ifdef ZYV_HELPER_PATH
  std::string helper = argc > 2 ? argv[2] : ZYV_HELPER_PATH;
#else
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_ocr [pages] helper\n");
    return 2;
  }
  std::string helper = argv[2];
#endif
  namespace process = zyvocr::base::process;
  auto dir = zyvocr::base::tempfile::TempDir::create("bench-ocr");

  std::vector<FixturePage> fixtures;
  std::vector<std::string> expected;
  for (int i = 0; i < pageCount; ++i) {
    fixtures.push_back(benchPage(i));
    expected.push_back(joined(pageLines(i)));
  }
  const auto pdf = dir / "bench.pdf";
  {
    std::FILE* f = std::fopen(pdf.c_str(), "wb");
    const std::string bytes = zyvocr::platform::pdfkit::testing::makePdf(fixtures);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // The page images the helper recognises: each page drawn at its point size (the backing scale
  // gives 2 pixels per point), written as PNG with its density.
  std::vector<std::filesystem::path> images;
  for (int i = 0; i < pageCount; ++i) {
    const auto png = zyvocr::saveTemporaryPng(zyvocr::renderPdfPage(pdf.string(), i, 0, std::nullopt));
    const auto target = dir / ("page-" + std::to_string(i + 1) + ".png");
    std::filesystem::rename(png, target);
    images.push_back(target);
  }

  // The helper: one request for every page.
  process::SpawnOptions helperRun;
  helperRun.argv = {helper, "ocr"};
  helperRun.stdinBytes = R"({"path":)" + zyvocr::base::json::encode(zyvocr::base::json::Value(pdf.string())) +
                         R"(,"allPages":true,"settings":)" + settingsJSON() + "}";
  helperRun.stderrMode = process::Stream::discard;
  const auto helperStart = Clock::now();
  const process::Result helperResult = process::run(helperRun);
  const double helperSeconds = seconds(Clock::now() - helperStart);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);  // only the helper has ended so far
  const double helperPeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (!helperResult.status.success()) {
    std::fprintf(stderr, "helper failed: %s\n", helperResult.status.describe().c_str());
    return 1;
  }
  const auto lastLine = helperResult.stdoutBytes.substr(0, helperResult.stdoutBytes.find_last_not_of('\n') + 1);
  const auto response = zyvocr::OCRResponse::fromJSON(zyvocr::base::json::parse(lastLine));

  // Tesseract alone, one page after another, one thread.
  std::vector<std::string> tesseractTexts;
  const auto tesseractStart = Clock::now();
  for (const auto& image : images) {
    process::SpawnOptions page;
    page.argv = {"tesseract", image.string(), "stdout", "-l", "eng"};
    page.environment["OMP_THREAD_LIMIT"] = "1";
    page.stderrMode = process::Stream::discard;
    const process::Result result = process::run(page);
    if (!result.status.success()) {
      std::fprintf(stderr, "tesseract failed on %s\n", image.c_str());
      return 1;
    }
    tesseractTexts.push_back(result.stdoutBytes);
  }
  const double tesseractSeconds = seconds(Clock::now() - tesseractStart);

  std::string helperAll;
  std::string tesseractAll;
  std::string expectedAll;
  for (int i = 0; i < pageCount; ++i) {
    const auto index = static_cast<std::size_t>(i);
    helperAll += (index < response.pages.size() ? response.pages[index].text : std::string()) + "\n";
    tesseractAll += tesseractTexts[index] + "\n";
    expectedAll += expected[index] + "\n";
  }
  const auto cores = zyvocr::activeProcessorCount();
  const double ratio = helperSeconds / tesseractSeconds;
  const double target = 1.3 / static_cast<double>(std::min<std::int64_t>(cores, 4));
  const double helperCER = characterErrorRate(helperAll, expectedAll);
  const double tesseractCER = characterErrorRate(tesseractAll, expectedAll);
  std::printf("pages: %d, cores: %lld\n", pageCount, static_cast<long long>(cores));
  std::printf("helper ocr (all pages):      %8.2f s, peak RSS %.1f MiB\n", helperSeconds, helperPeakMiB);
  std::printf("tesseract, serial, 1 thread: %8.2f s\n", tesseractSeconds);
  std::printf("time ratio helper/serial:    %8.3f (target <= %.3f) %s\n", ratio, target, ratio <= target ? "ok" : "MISSED");
  std::printf("character error rate:        helper %.4f, tesseract %.4f %s\n", helperCER, tesseractCER,
              helperCER <= tesseractCER ? "ok" : "MISSED");
  return 0;
}
