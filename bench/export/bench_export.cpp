// The helper's way to a searchable PDF ("ocr" of all pages, then "export") against its peers, in
// one run, on a 16-page scan whose text is known: the generated benchmark pages drawn by poppler
// as 300-dpi grey JPEGs and wrapped by img2pdf. With N = the processor count it runs the helper's
// ocr (maxParallelOcrPages = N) and export, `ocrmypdf --output-type pdf -j N`, and N parallel
// `OMP_THREAD_LIMIT=1 tesseract` processes over the page images. It prints the times, the ratio
// of ocr + export to tesseract (target at most 1.25), the size of the helper's PDF against
// ocrmypdf's (target at most 1.0), and the character error rates of the text read back from both
// PDFs (pdftotext, mutool, PDFium) and of the recognised text itself.
//
// Needs img2pdf and ocrmypdf: scripts/bootstrap --bench-peers.
// Then, file by file, the same two ways over phototest.tif, eurotext.jpg (made from eurotext.tif),
// skew.pdf, cardinal.pdf, linn.pdf and a 10-page 300-dpi scan: sizes against ocrmypdf's (target at
// most 1.0 on each) and times (target at most 0.5 in total).
//
// Usage: bench_export [helper] [testdata folder]   (defaults: the helper built beside this program,
// the checkout's tests/data)
// With ZYV_BENCH_KEEP_FILES set, the scan and both outputs stay in the printed folder.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZyvOCRHelper/protocol/export_records.h"
#include "ZyvOCRHelper/protocol/ocr_records.h"
#include "ZyvOCRHelper/recognition/ocr_workers.h"
#include "base/json/json.h"
#include "base/process/process.h"
#include "base/tempfile/tempfile.h"
#include "bench/support/known_text_pages.h"
#include "bench/support/measured_run.h"
#include "platform/pdfkit/document.h"
#include "platform/vision/tests/test_images.h"

namespace {

namespace fs = std::filesystem;
using zyvocr::bench::Cost;
using zyvocr::bench::runMeasured;
using zyvocr::platform::vision::testing::characterErrorRate;
using zyvocr::platform::vision::testing::readText;

constexpr int kPages = 16;

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string settingsJSON(std::int64_t parallelPages) {
  return std::string(R"({"preferredRevision":3,"recognitionLanguages":["en-US"],"customWords":[],)") +
         R"("useLanguageCorrection":true,"minimumTextHeight":0,"wrapMode":"input","lineSpacing":0,)" +
         R"("repairHyphenatedLineBreaks":false,"normalizePunctuationSpacing":false,)" +
         R"("collapseRepeatedBlankLines":true,"usePostProcessing":false,"postProcessSteps":[],)" +
         R"("applySmartQuotes":false,"maxParallelOcrPages":)" + std::to_string(parallelPages) +
         R"(,"autoDetectPageOrientation":false,"compressImages":true,"compressionRatio":0.9,)" +
         R"("flattenPdfContent":false,"screenshotSound":false})";
}

std::string quoted(const std::string& text) { return zyvocr::base::json::encode(zyvocr::base::json::Value(text)); }

// The last line of a protocol answer.
zyvocr::base::json::Value lastLine(const fs::path& reply) {
  std::string out = readText(reply);
  out = out.substr(0, out.find_last_not_of('\n') + 1);
  return zyvocr::base::json::parse(out.substr(out.rfind('\n') + 1));
}

std::uintmax_t fileSize(const fs::path& path) { return fs::file_size(path); }

// Standard output of a program (exits the bench when it fails).
std::string outputOf(const std::vector<std::string>& argv) {
  const auto result = zyvocr::base::process::executeAndWait(argv);
  if (!result.status.success()) {
    std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), result.status.describe().c_str());
    std::exit(1);
  }
  return result.stdoutBytes;
}

// The text three readers find on each page of a PDF.
struct ReadBack {
  std::vector<std::string> pdftotext, mutool, pdfium;
};

ReadBack readBack(const fs::path& pdf) {
  ReadBack texts;
  const auto document = zyvocr::platform::pdfkit::Document::open(pdf);
  for (int page = 1; page <= kPages; ++page) {
    const std::string number = std::to_string(page);
    texts.pdftotext.push_back(outputOf({"pdftotext", "-f", number, "-l", number, pdf.string(), "-"}));
    texts.mutool.push_back(outputOf({"mutool", "draw", "-F", "txt", "-o", "-", pdf.string(), number}));
    const auto opened = document.page(page);
    texts.pdfium.push_back(opened ? opened->string().value_or("") : "");
  }
  return texts;
}

// The mean character error rate over the pages, every run of white space read as one space.
double meanErrorRate(const std::vector<std::string>& texts) {
  double sum = 0;
  for (int page = 0; page < kPages; ++page) {
    std::string collapsed;
    for (const char c : texts[static_cast<std::size_t>(page)]) {
      const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v';
      if (!space) {
        collapsed.push_back(c);
      } else if (!collapsed.empty() && collapsed.back() != ' ') {
        collapsed.push_back(' ');
      }
    }
    sum += characterErrorRate(collapsed, zyvocr::bench::knownTextPageText(page));
  }
  return sum / kPages;
}

void printReadBack(const char* name, const ReadBack& texts) {
  std::printf("  %-10s read back: pdftotext %.4f, mutool %.4f, PDFium %.4f\n", name, meanErrorRate(texts.pdftotext),
              meanErrorRate(texts.mutool), meanErrorRate(texts.pdfium));
}

// One file through the helper's ocr and export, and through ocrmypdf; both outputs' sizes and the
// two walls.
struct FileComparison {
  std::string name;
  std::uintmax_t helperBytes = 0, ocrmypdfBytes = 0;
  double helperWall = 0, ocrmypdfWall = 0;
};

FileComparison compareOnFile(const std::string& helper, const fs::path& work, const fs::path& input,
                             const std::string& kind, std::int64_t cores) {
  FileComparison row;
  row.name = input.filename().string();
  const fs::path stem = work / ("file-" + row.name);
  writeText(stem.string() + ".ocr.json", R"({"path":)" + quoted(input.string()) + R"(,"allPages":true,"settings":)" +
                                             settingsJSON(cores) + "}");
  const Cost ocr = runMeasured({helper, "ocr"}, stem.string() + ".ocr.json", stem.string() + ".ocr-reply.json");
  zyvocr::ExportDocumentPayload document;
  document.path = input.string();
  document.kind = kind;
  // As the command line records them.
  std::vector<double> rotations;
  std::vector<bool> visual;
  for (const auto& page : zyvocr::OCRResponse::fromJSON(lastLine(stem.string() + ".ocr-reply.json")).pages) {
    document.observations.push_back(page.observations);
    document.texts.push_back(page.text);
    rotations.push_back(page.rotation);
    visual.push_back(page.hasVisualOcrEvidence.value_or(false));
  }
  document.rotations = rotations;
  document.visualOcrPages = visual;
  const fs::path helperPdf = stem.string() + ".helper.pdf";
  writeText(stem.string() + ".export.json", R"({"mode":"single","outputPath":)" + quoted(helperPdf.string()) +
                                                R"(,"documents":[)" + zyvocr::base::json::encode(document.toJSON()) +
                                                R"(],"settings":)" + settingsJSON(cores) + "}");
  const Cost exported =
      runMeasured({helper, "export"}, stem.string() + ".export.json", stem.string() + ".export-reply.json");
  const fs::path ocrmypdfPdf = stem.string() + ".ocrmypdf.pdf";
  const Cost peer = runMeasured(
      {"ocrmypdf", "--output-type", "pdf", "-j", std::to_string(cores), input.string(), ocrmypdfPdf.string()});
  row.helperBytes = fileSize(helperPdf);
  row.ocrmypdfBytes = fileSize(ocrmypdfPdf);
  row.helperWall = ocr.wall + exported.wall;
  row.ocrmypdfWall = peer.wall;
  return row;
}

// The files users bring most: a bilevel TIFF, a JPEG photo of a page, skewed, turned and plain
// scanned PDFs, and a 10-page 300-dpi scan. Size at most 1.0x ocrmypdf's on each; time at most
// 0.5x in total.
void compareOnFiles(const std::string& helper, const fs::path& work, const fs::path& testdata, std::int64_t cores) {
  const fs::path eurotext = work / "eurotext.jpg";
  runMeasured({"convert", (testdata / "tesseract" / "eurotext.tif").string(), "-density", "300", "-units",
               "PixelsPerInch", "-quality", "90", eurotext.string()});
  writeText(work / "ten.pdf", zyvocr::bench::knownTextPdf(10));
  runMeasured({"pdftoppm", "-r", "300", "-gray", "-jpeg", (work / "ten.pdf").string(), (work / "ten").string()});
  std::vector<std::string> img2pdf{"img2pdf"};
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(work)) {
    if (entry.path().filename().string().starts_with("ten-") && entry.path().extension() == ".jpg") {
      pages.push_back(entry.path());
    }
  }
  std::sort(pages.begin(), pages.end());
  for (const auto& page : pages) img2pdf.push_back(page.string());
  const fs::path tenPageScan = work / "ten-page-scan.pdf";
  runMeasured(img2pdf, "/dev/null", tenPageScan);

  const std::vector<std::pair<fs::path, std::string>> inputs{
      {testdata / "tesseract" / "phototest.tif", "image"}, {eurotext, "image"},
      {testdata / "ocrmypdf" / "skew.pdf", "pdf"},        {testdata / "ocrmypdf" / "cardinal.pdf", "pdf"},
      {testdata / "ocrmypdf" / "linn.pdf", "pdf"},        {tenPageScan, "pdf"}};
  std::printf("per file, helper (ocr + export) against ocrmypdf:\n");
  double helperTotal = 0, peerTotal = 0;
  for (const auto& [input, kind] : inputs) {
    const FileComparison row = compareOnFile(helper, work, input, kind, cores);
    const double size = static_cast<double>(row.helperBytes) / static_cast<double>(row.ocrmypdfBytes);
    std::printf("  %-22s size %9ju / %9ju = %6.3f (target <= 1.0) %-6s  time %6.2f s / %6.2f s = %5.2f\n",
                row.name.c_str(), row.helperBytes, row.ocrmypdfBytes, size, size <= 1.0 ? "ok" : "MISSED",
                row.helperWall, row.ocrmypdfWall, row.helperWall / row.ocrmypdfWall);
    helperTotal += row.helperWall;
    peerTotal += row.ocrmypdfWall;
  }
  const double time = helperTotal / peerTotal;
  std::printf("  total time %.2f s / %.2f s = %.3f (target <= 0.5) %s\n", helperTotal, peerTotal, time,
              time <= 0.5 ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string helper = argc > 1 ? argv[1] : ZYV_HELPER_PATH;
  const fs::path testdata = argc > 2 ? argv[2] : ZYV_TESTDATA;
  for (const char* peer : {"img2pdf", "ocrmypdf", "tesseract", "pdftoppm", "pdftotext", "mutool", "convert"}) {
    if (!zyvocr::base::process::findProgram(peer)) {
      std::fprintf(stderr, "%s is missing: run scripts/bootstrap --bench-peers\n", peer);
      return 2;
    }
  }
  auto dir = zyvocr::base::tempfile::TempDir::create("bench-export");
  const fs::path work = dir.path();
  if (std::getenv("ZYV_BENCH_KEEP_FILES")) std::printf("files kept in %s\n", dir.keep().c_str());
  const auto cores = zyvocr::activeProcessorCount();

  // The scan: the known-text pages as 300-dpi grey JPEGs, one per page, wrapped by img2pdf.
  writeText(work / "text.pdf", zyvocr::bench::knownTextPdf(kPages));
  runMeasured({"pdftoppm", "-r", "300", "-gray", "-jpeg", (work / "text.pdf").string(), (work / "page").string()});
  std::vector<fs::path> images;
  for (const auto& entry : fs::directory_iterator(work)) {
    if (entry.path().extension() == ".jpg") images.push_back(entry.path());
  }
  std::sort(images.begin(), images.end());  // pdftoppm pads the page numbers
  std::vector<std::string> img2pdf{"img2pdf"};
  for (const auto& image : images) img2pdf.push_back(image.string());
  const fs::path scan = work / "scan.pdf";
  runMeasured(img2pdf, "/dev/null", scan);
  std::printf("cores: %lld; %d pages of 300-dpi grey JPEG, %.1f MiB\n", static_cast<long long>(cores), kPages,
              static_cast<double>(fileSize(scan)) / 1048576);

  // The helper: ocr of every page, then export of the recognised pages over the scan.
  writeText(work / "ocr.json", R"({"path":)" + quoted(scan.string()) + R"(,"allPages":true,"settings":)" +
                                   settingsJSON(cores) + "}");
  const Cost ocr = runMeasured({helper, "ocr"}, work / "ocr.json", work / "ocr-reply.json");
  const auto pages = zyvocr::OCRResponse::fromJSON(lastLine(work / "ocr-reply.json")).pages;
  zyvocr::ExportDocumentPayload document;
  document.path = scan.string();
  document.kind = "pdf";
  std::vector<std::string> recognised;
  for (const auto& page : pages) {
    document.observations.push_back(page.observations);
    document.texts.push_back(page.text);
    recognised.push_back(page.text);
  }
  const fs::path helperPdf = work / "helper.pdf";
  writeText(work / "export.json", R"({"mode":"single","outputPath":)" + quoted(helperPdf.string()) +
                                      R"(,"documents":[)" + zyvocr::base::json::encode(document.toJSON()) +
                                      R"(],"settings":)" + settingsJSON(cores) + "}");
  const Cost exported = runMeasured({helper, "export"}, work / "export.json", work / "export-reply.json");

  // ocrmypdf on the same file with as many jobs.
  const fs::path ocrmypdfPdf = work / "ocrmypdf.pdf";
  const Cost ocrmypdf = runMeasured(
      {"ocrmypdf", "--output-type", "pdf", "-j", std::to_string(cores), scan.string(), ocrmypdfPdf.string()});

  // N one-thread tesseract processes over the page images the helper recognises.
  setenv("OMP_THREAD_LIMIT", "1", 1);
  std::atomic<std::size_t> next{0};
  std::vector<std::string> tesseractTexts(images.size());
  std::mutex costs;
  Cost tesseractCpu;
  const auto begin = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (std::int64_t w = 0; w < cores; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < images.size(); i = next++) {
        const fs::path out = images[i].string() + ".txt";
        const Cost cost = runMeasured({"tesseract", images[i].string(), "stdout", "-l", "eng"}, "/dev/null", out);
        tesseractTexts[i] = readText(out);
        const std::lock_guard lock(costs);
        tesseractCpu += cost;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  const double tesseractWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  const double helperWall = ocr.wall + exported.wall;
  const double ratio = helperWall / tesseractWall;
  const double sizeRatio = static_cast<double>(fileSize(helperPdf)) / static_cast<double>(fileSize(ocrmypdfPdf));
  std::printf("  helper ocr:          %7.2f s (CPU %7.2f s, peak %6.1f MiB)\n", ocr.wall, ocr.cpu,
              static_cast<double>(ocr.peakKiB) / 1024);
  std::printf("  helper export:       %7.2f s (CPU %7.2f s, peak %6.1f MiB)\n", exported.wall, exported.cpu,
              static_cast<double>(exported.peakKiB) / 1024);
  std::printf("  ocrmypdf -j %lld:      %7.2f s (CPU %7.2f s)\n", static_cast<long long>(cores), ocrmypdf.wall,
              ocrmypdf.cpu);
  std::printf("  tesseract x %lld:      %7.2f s (CPU %7.2f s, peak %6.1f MiB each)\n", static_cast<long long>(cores),
              tesseractWall, tesseractCpu.cpu, static_cast<double>(tesseractCpu.peakKiB) / 1024);
  std::printf("  ocr + export / tesseract:  %6.3f (target <= 1.25) %s\n", ratio, ratio <= 1.25 ? "ok" : "MISSED");
  std::printf("  ocr + export / ocrmypdf:   %6.3f\n", helperWall / ocrmypdf.wall);
  std::printf("  size helper / ocrmypdf:    %6.3f (%.2f MiB against %.2f MiB; target <= 1.0) %s\n", sizeRatio,
              static_cast<double>(fileSize(helperPdf)) / 1048576, static_cast<double>(fileSize(ocrmypdfPdf)) / 1048576,
              sizeRatio <= 1.0 ? "ok" : "MISSED");
  // Which road the export took shows in the bytes: the preserved-content road keeps the scan as
  // the output's prefix and appends one update; the other roads write the pages anew.
  const std::string scanBytes = readText(scan);
  const std::string helperBytes = readText(helperPdf);
  if (helperBytes.compare(0, scanBytes.size(), scanBytes) == 0) {
    std::printf("  helper's PDF: the scan's own bytes and an update of %.1f KiB\n",
                static_cast<double>(helperBytes.size() - scanBytes.size()) / 1024);
  } else {
    std::printf("  helper's PDF: written anew (the scan's bytes are not its prefix)\n");
  }
  std::printf("  scan itself / ocrmypdf:    %6.3f\n",
              static_cast<double>(scanBytes.size()) / static_cast<double>(fileSize(ocrmypdfPdf)));
  std::printf("  recognised text:     helper %.4f, tesseract %.4f\n", meanErrorRate(recognised),
              meanErrorRate(tesseractTexts));
  printReadBack("helper", readBack(helperPdf));
  printReadBack("ocrmypdf", readBack(ocrmypdfPdf));
  compareOnFiles(helper, work, testdata, cores);
  return 0;
}
