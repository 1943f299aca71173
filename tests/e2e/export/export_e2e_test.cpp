// The built helper's "export" command as the desktop app uses it: a scanned PDF and an image,
// recognised through "ocr", become one searchable PDF that looks like its sources and reads back
// as recognised, each line where it was found; progress numbering in both modes; cancellation by
// signal; and bad input, which leaves no file.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ZyvOCRHelper/protocol/export_records.h"
#include "ZyvOCRHelper/protocol/ocr_records.h"
#include "base/json/json.h"
#include "base/process/process.h"
#include "platform/imageio/encoders.h"
#include "platform/pdfkit/document.h"
#include "platform/pdfkit/editable_document.h"
#include "platform/vision/tests/test_images.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_mount.h"
#include "tests/support/scan_page_fixture.h"
#include "tests/support/source_pages_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using platform::vision::testing::characterErrorRate;
using zyvocr::testing::ProgramResult;
using zyvocr::testing::RunOptions;
using zyvocr::testing::runProgram;
using zyvocr::testing::ScratchDir;
using zyvocr::testing::ScratchMount;

// The command-line program zyvocr, run by BornDigitalFilesKeepTheirStructure, sits in the same
// folder.
fs::path helper() { return zyvocr::testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper"; }

// Only image compression varies. Two tests switch another setting on by searching this text for
// the exact characters of a key and its false value, so the spacing and spelling here matter: a
// search that finds nothing makes their string replace throw.
std::string settingsJSON(bool compressImages) {
  return std::string(R"({"preferredRevision":3,"recognitionLanguages":["en-US"],"customWords":[],)") +
         R"("useLanguageCorrection":true,"minimumTextHeight":0,"wrapMode":"input","lineSpacing":0,)" +
         R"("repairHyphenatedLineBreaks":false,"normalizePunctuationSpacing":false,)" +
         R"("collapseRepeatedBlankLines":true,"usePostProcessing":false,"postProcessSteps":[],)" +
         R"("applySmartQuotes":false,"maxParallelOcrPages":4,"autoDetectPageOrientation":false,"compressImages":)" +
         (compressImages ? "true" : "false") +
         R"(,"compressionRatio":0.9,"flattenPdfContent":false,"screenshotSound":false})";
}

// The result carries its own quotation marks and has the escapes JSON needs, so callers put it
// straight after a colon. The expected error lines are built with it too.
std::string quoted(const std::string& text) { return base::json::encode(base::json::Value(text)); }

// A newline at the end adds no extra value, and a last line without one is still parsed. For
// "{}\n{}" the first newline is at 2, the next search starts at 3 and finds none, so the rest is
// taken and the loop stops. A blank line in between would reach the parser as empty text.
std::vector<base::json::Value> jsonLines(const std::string& out) {
  std::vector<base::json::Value> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const auto end = out.find('\n', start);
    lines.push_back(base::json::parse(out.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The log variable is given no value here, unlike in the streaming test, which sets it to 1 and
// finds log messages on stderr. Callers compare stderr whole with one error line, so log messages
// there would break them.
ProgramResult runHelper(const std::string& command, const std::string& request) {
  RunOptions options;
  options.args = {command};
  options.stdinBytes = request;
  options.env.emplace("ZYV_HELPER_LOG", std::nullopt);
  options.timeout = std::chrono::minutes(3);
  return runProgram(helper(), options);
}

// After a failed run only result is filled: progress stays empty and response unset. Tests
// therefore assert the exit status before they look at the other two.
struct ExportRun {
  ProgramResult result;
  std::vector<ExportProgressPayload> progress;
  std::optional<ExportResponse> response;
};

// Runs the export and sorts its output by position, not by content: the last line is taken as the
// response and the lines before it as progress. Five pages with progress give six lines, indices 0
// to 4 progress and 5 the response; a single line is the response alone.
ExportRun runExport(const std::string& request) {
  ExportRun run{runHelper("export", request), {}, std::nullopt};
  if (run.result.exitStatus != 0) return run;
  const auto lines = jsonLines(run.result.stdoutText);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 < lines.size()) {
      run.progress.push_back(ExportProgressPayload::fromJSON(lines[i]));
    } else {
      run.response = ExportResponse::fromJSON(lines[i]);
    }
  }
  return run;
}

// The document record of a file recognised by the helper's own "ocr" command.
ExportDocumentPayload recognised(const fs::path& path, const std::string& kind) {
  const ProgramResult ocr = runHelper(
      "ocr", R"({"path":)" + quoted(path.string()) + R"(,"allPages":true,"settings":)" + settingsJSON(false) + "}");
  // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
  // function that returns one. After a failure the code goes on to parse whatever stdout holds.
  EXPECT_EQ(ocr.exitStatus, 0) << ocr.stderrText;
  const OCRResponse response = OCRResponse::fromJSON(base::json::parse(ocr.stdoutText));
  ExportDocumentPayload document;
  document.path = path.string();
  document.kind = kind;
  // Observations and texts grow in step, so the same index in both means the same page.
  for (const OCRPagePayload& page : response.pages) {
    document.observations.push_back(page.observations);
    document.texts.push_back(page.text);
  }
  return document;
}

// The mode decides the name of the output key: "separate" sends outputDirectory, any other mode
// outputPath. Compression is on unless the caller turns it off.
std::string exportRequest(const std::string& mode, const std::vector<ExportDocumentPayload>& documents,
                          const std::string& output, bool progress, bool compress = true) {
  std::string list;
  for (const ExportDocumentPayload& document : documents) {
    list += (list.empty() ? "" : ",") + base::json::encode(document.toJSON());
  }
  return R"({"mode":)" + quoted(mode) + (mode == "separate" ? R"(,"outputDirectory":)" : R"(,"outputPath":)") +
         quoted(output) + R"(,"progressUpdates":)" + (progress ? "true" : "false") + R"(,"documents":[)" + list +
         R"(],"settings":)" + settingsJSON(compress) + "}";
}

// Lines of DejaVu Sans at 12 points on a 300 dpi grey page, through ImageMagick.
void writeTextPage(const fs::path& path, const std::string& text) {
  // ImageMagick picks the file format from the extension, so the same call makes the JPEG and the
  // PNG pages. At 300 dpi, 12 points are 50 pixels and the 150 pixel border is half an inch. The
  // newlines in the text become line breaks of the label.
  const ProgramResult convert = runProgram(
      "/usr/bin/convert",
      {"-density", "300", "-units", "PixelsPerInch", "-background", "white", "-fill", "black", "-font",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "12", "label:" + text, "-bordercolor",
       "white", "-border", "150", "-type", "Grayscale", "-quality", "92", path.string()});
  // A failed assertion leaves only this function; the calling test carries on with the file absent
  // or incomplete.
  ASSERT_EQ(convert.exitStatus, 0) << convert.stderrText;
}

// One page as a 72 dpi grey raster (pdftoppm), as its samples.
std::vector<unsigned char> greyRaster(const fs::path& pdf, int page, int& width, int& height) {
  // With no output name given, pdftoppm writes the picture to stdout. At 72 dpi one pixel stands
  // for one point of the page.
  const ProgramResult render = runProgram(
      "/usr/bin/pdftoppm", {"-r", "72", "-gray", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string()});
  EXPECT_EQ(render.exitStatus, 0) << render.stderrText;
  // A binary PGM: "P5\n<width> <height>\n255\n" then the samples.
  std::size_t at = 0;
  std::vector<std::string> fields;
  const std::string& pgm = render.stdoutText;
  // Collects the four header fields, "P5", width, height and 255, each ended by white space. The
  // bounds checks stop the loop on output that is cut short.
  while (fields.size() < 4 && at < pgm.size()) {
    while (at < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
    const std::size_t start = at;
    while (at < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
    fields.push_back(pgm.substr(start, at - start));
  }
  // Exactly one white space byte separates the header from the samples. Skipping more would be
  // wrong, since a dark sample can have the same value as a space or a newline.
  ++at;
  // If the renderer gave no header, at() throws here and no memory outside the vector is read.
  width = std::stoi(fields.at(1));
  height = std::stoi(fields.at(2));
  return {pgm.begin() + static_cast<std::ptrdiff_t>(at), pgm.end()};
}

// Makes text from different readers comparable, as they break lines and pad differently. Each run
// of white space becomes one space and both ends are trimmed: "  a \n b " becomes "a b".
std::string collapsedWhiteSpace(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // The cast matters for UTF-8 text: isspace is undefined for a negative char, which bytes above
    // 127 can be.
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Both texts serve twice: they are drawn into the pages and then used as the truth that
// recognition and the PDF readers are measured against.
const std::string kScanText =
    "The quick brown fox jumps over the lazy dog.\nPack my box with five dozen liquor jugs.\n"
    "Sphinx of black quartz, judge my vow.\nInvoice 4821 was paid on 12 March 2024.";
const std::string kImageText = "How vexingly quick daft zebras jump!\nThe five boxing wizards jump quickly.";

// An image document of `pages` pages, each the same picture of kImageText, in the folder.
ExportDocumentPayload picturePages(const ScratchDir& dir, std::size_t pages) {
  const fs::path picture = dir / "page.png";
  writeTextPage(picture, kImageText);
  ExportDocumentPayload document;
  document.path = picture.string();
  document.kind = "image";
  // The number of texts sets the number of pages exported, so one picture file can stand for a
  // document of any length. No observations are given.
  document.texts.assign(pages, "text");
  return document;
}

// Builds a scan and a picture from known text, recognises both through the helper, exports them
// together and then checks the result in three ways: the file's structure, the look of the scan
// page, and the text with its position on each page.
TEST(ExportCommandE2E, SearchablePdfLooksLikeItsSourcesAndReadsBackWhereItWasFound) {
  ScratchDir dir;
  // The scan: the page image as a grey JPEG filling a page of its own size at 300 dpi.
  const fs::path jpeg = dir / "scan.jpg";
  writeTextPage(jpeg, kScanText);
  const std::string bytes = zyvocr::testing::readFile(jpeg);
  const auto pixels = platform::imageio::jpegPixelSize(bytes);
  ASSERT_TRUE(pixels);
  // Pixels at 300 dpi turned into points, 72 to the inch: an image 2400 pixels wide gives a page
  // 576 points wide.
  const double width = pixels->first * 72.0 / 300, height = pixels->second * 72.0 / 300;
  testing::ScanPageLayout layout;
  layout.mediaBox = "[0 0 " + std::to_string(width) + " " + std::to_string(height) + "]";
  // The matrix stretches the image's unit square over the whole page, so the scan has no margin
  // outside its picture.
  layout.content = testing::fullPageDraw("Im0", std::to_string(width) + " 0 0 " + std::to_string(height) + " 0 0");
  layout.images.push_back({"Im0", testing::jpegImageDictionary(pixels->first, pixels->second, "/DeviceGray"), bytes});
  const fs::path scan = dir / "scan.pdf";
  zyvocr::testing::writeFile(scan, testing::scanPageDocument(layout).build());
  const fs::path picture = dir / "note.png";
  writeTextPage(picture, kImageText);

  const std::vector<ExportDocumentPayload> documents{recognised(scan, "pdf"), recognised(picture, "image")};
  const fs::path output = dir / "searchable.pdf";
  const ExportRun run = runExport(exportRequest("single", documents, output.string(), true));
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.stderrText;
  // One progress line for each of the two single-page documents.
  ASSERT_EQ(run.progress.size(), 2u);
  ASSERT_TRUE(run.response);
  EXPECT_EQ(run.response->outputPaths, (std::vector<std::string>{output.string()}));

  // qpdf ends with 0 only when it finds neither errors nor warnings, so even a damaged file it
  // could repair fails here.
  const ProgramResult check = runProgram("/usr/bin/qpdf", {"--check", output.string()});
  EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;

  // At 72 dpi the scan page looks as before.
  int sw = 0, sh = 0, ow = 0, oh = 0;
  // The sizes must agree before the samples are compared, because the loop below uses one index
  // for both rasters.
  const auto before = greyRaster(scan, 1, sw, sh);
  const auto after = greyRaster(output, 1, ow, oh);
  ASSERT_EQ(std::make_pair(sw, sh), std::make_pair(ow, oh));
  ASSERT_EQ(before.size(), after.size());
  double difference = 0;
  for (std::size_t i = 0; i < before.size(); ++i) difference += std::abs(int{before[i]} - int{after[i]});
  // The mean difference of a sample as a share of the full range. The limit of 0.01 is about 2.55
  // of 255 grey levels on average, which leaves room for the image compression this request keeps
  // on.
  EXPECT_LT(difference / static_cast<double>(before.size()) / 255, 0.01);

  // Each page reads back as recognised with three readers, and each line is found in its own box.
  const platform::pdfkit::Document pdf = platform::pdfkit::Document::open(output);
  ASSERT_EQ(pdf.numberOfPages(), 2);
  const std::string known[] = {kScanText, kImageText};
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    const ExportDocumentPayload& document = documents[static_cast<std::size_t>(p)];
    // Recognition itself may misread a character, so its own error is the yardstick. If it is 0.01
    // for a page, each reader may reach 0.011; more than that means the export lost or reordered
    // text.
    const double ocrError = characterErrorRate(document.texts[0], known[p]);
    // Pages of this Document class are counted from 1, while those of EditableDocument in the
    // later tests are counted from 0.
    const auto page = pdf.page(p + 1);
    ASSERT_TRUE(page);
    const std::string number = std::to_string(p + 1);
    // Three independent readers, so a text layer that only one of them understands does not pass.
    const std::string readers[] = {
        runProgram("/usr/bin/pdftotext", {"-f", number, "-l", number, output.string(), "-"}).stdoutText,
        runProgram("/usr/bin/mutool", {"draw", "-F", "txt", "-o", "-", output.string(), number}).stdoutText,
        page->string().value_or("")};
    for (const std::string& text : readers) {
      EXPECT_LE(characterErrorRate(collapsedWhiteSpace(text), known[p]), ocrError + 0.001) << text;
    }

    const base::Rect box = page->mediaBox();
    for (const ObservationPayload& line : document.observations[0]) {
      // The line's box is in fractions of the page. It is scaled to points and widened by 2 on
      // every side, hence 4 more in width and height. On a page 600 points wide, x 0.1 and width
      // 0.5 give the range from 58 to 362. A neighbouring line that strays into the box fails the
      // comparison below.
      const base::Rect grown{line.box.x * box.width - 2, line.box.y * box.height - 2, line.box.width * box.width + 4,
                             line.box.height * box.height + 4};
      EXPECT_EQ(collapsedWhiteSpace(page->boundedText(grown).value_or("")), collapsedWhiteSpace(line.text));
    }
  }
}

TEST(ExportCommandE2E, ProgressRunsAcrossDocumentsInBothModes) {
  ScratchDir dir;
  std::vector<ExportDocumentPayload> documents;
  // Unequal page counts, so a counter that mixes up the documents or restarts at the wrong page
  // shows.
  for (const auto& [name, pages] : {std::pair{"a.png", 3}, std::pair{"b.png", 2}}) {
    writeTextPage(dir / name, name);
    ExportDocumentPayload document;
    document.path = (dir / name).string();
    document.kind = "image";
    document.texts.assign(static_cast<std::size_t>(pages), "text");
    documents.push_back(document);
  }
  // In separate mode the output is a folder, and it is made before the helper is asked to write
  // into it.
  fs::create_directory(dir / "out");
  for (const std::string mode : {"single", "separate"}) {
    SCOPED_TRACE(mode);
    const std::string output = mode == "single" ? (dir / "all.pdf").string() : (dir / "out").string();
    const ExportRun run = runExport(exportRequest(mode, documents, output, true, false));
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.stderrText;
    ASSERT_EQ(run.progress.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      const ExportProgressPayload& line = run.progress[i];
      // Pages 0 to 2 belong to the first document, 3 and 4 to the second.
      const std::int64_t document = i < 3 ? 0 : 1;
      EXPECT_EQ(line.event, "export-progress");
      // The completed count starts at 1 and runs on across documents; the document and page
      // indices start at 0. For i = 4 the line must say 5 of 5 completed, document 1, page 1 of 2.
      EXPECT_EQ(line.completed, static_cast<std::int64_t>(i) + 1);
      EXPECT_EQ(line.total, 5);
      EXPECT_EQ(line.documentIndex, document);
      EXPECT_EQ(line.documentTotal, 2);
      EXPECT_EQ(line.documentName, document == 0 ? "a.png" : "b.png");
      EXPECT_EQ(line.pageIndex, document == 0 ? static_cast<std::int64_t>(i) : static_cast<std::int64_t>(i) - 3);
      EXPECT_EQ(line.pageTotal, document == 0 ? 3 : 2);
      // In single mode each line names the combined file. In separate mode it names the file of
      // the current document, the source's name with the extension changed to pdf.
      EXPECT_EQ(line.outputPath, mode == "single" ? output : (dir / (document == 0 ? "out/a.pdf" : "out/b.pdf")).string());
    }
    ASSERT_TRUE(run.response);
    // Separate mode reports one path for each document, single mode just the combined file.
    EXPECT_EQ(run.response->outputPaths.size(), mode == "single" ? 1u : 2u);
  }
}

TEST(ExportCommandE2E, SigtermAfterTheFirstPageLeavesTheOutputAsItWas) {
  ScratchDir dir;
  // Enough pages that the export is still at work when the signal arrives after the first progress
  // line.
  ExportDocumentPayload document = picturePages(dir, 150);
  const fs::path output = dir / "out.pdf";
  // The output exists beforehand, so the test can tell an untouched file from one that was
  // replaced, truncated or deleted.
  zyvocr::testing::writeFile(output, "an earlier file");

  // Stdout goes to a file because the test has to read progress while the helper runs; communicate
  // hands over its result only once it returns.
  const fs::path stdoutFile = dir / "stdout.txt";
  const int outFd = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(outFd, 0);
  base::process::SpawnOptions spawn;
  spawn.argv = {helper().string(), "export"};
  spawn.stdinBytes = exportRequest("single", {document}, output.string(), true, false);
  spawn.stdoutMode = base::process::Stream::descriptor;
  spawn.stdoutDescriptor = outFd;
  base::process::Child child = base::process::Child::spawn(spawn);
  ::close(outFd);
  const pid_t pid = child.pid();
  base::process::Result result;
  // This thread feeds stdin and waits for the end, leaving the test thread free to watch the file
  // and send the signal. The result is read only after the join, so it needs no lock.
  std::thread waiter([&] { result = child.communicate({std::chrono::minutes(2)}); });
  bool signalled = false;
  // Up to 1200 rounds of 50 ms, about a minute of waiting for the first progress line.
  for (int i = 0; i < 1200 && !signalled; ++i) {
    if (zyvocr::testing::readFile(stdoutFile).find("export-progress") != std::string::npos) {
      ::kill(pid, SIGTERM);
      signalled = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // The join comes before the assertion: leaving the test with the thread still joinable would end
  // the whole test program through std::terminate.
  waiter.join();
  ASSERT_TRUE(signalled);
  // An exit code of 1 together with the JSON error shows that the helper handled the signal and
  // ended by itself, not that the signal killed it.
  EXPECT_EQ(result.status.code, 1) << result.status.describe();
  EXPECT_EQ(result.stderrBytes, "{\"error\":\"PDF export was cancelled.\"}\n");
  EXPECT_EQ(zyvocr::testing::readFile(output), "an earlier file");
  // The staging folder is created beside the output, so this is where a forgotten one would lie.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".zyvocr-export")) << entry.path();
  }
}

// A large PDF (over a threshold of 2 pages here) whose every page is a scan that needs text, with
// no document structure, is streamed page by page; with post-processing on, its bytes cannot be
// kept. A forced failure of the first streaming write is recovered from the consolidated spool.
TEST(ExportCommandE2E, ALargeScannedPdfIsStreamedAndRecoversFromAFailedFirstWrite) {
  ScratchDir dir;
  const fs::path source = dir / "scans.pdf";
  zyvocr::testing::writeFile(source, zyvocr::testing::documentOf({zyvocr::testing::scanPage(),
                                                                  zyvocr::testing::scanPage(),
                                                                  zyvocr::testing::scanPage()},
                                                                 "", "/Creator (Scan Station)"));
  ExportDocumentPayload document;
  document.path = source.string();
  document.kind = "pdf";
  for (const std::string words : {"Page one words", "Page two words", "Page three words"}) {
    document.texts.push_back(words);
    // One observation for each page, in fractions of the page like the boxes that recognition
    // returns.
    document.observations.push_back({{words, RectPayload{0.1, 0.5, 0.5, 0.04}, {}}});
  }
  // Only the first page is turned, so both a rotated page and upright ones pass through the same
  // streamed write.
  document.rotations = std::vector<double>{90, 0, 0};
  const fs::path output = dir / "out.pdf";
  std::string request = exportRequest("single", {document}, output.string(), false);
  // 25 is the length of the text being replaced, key, colon and false together.
  request.replace(request.find(R"("usePostProcessing":false)"), 25, R"("usePostProcessing":true)");

  // Both rounds write to the same output, so the second also replaces a finished export.
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "forced failure" : "streamed");
    RunOptions options;
    options.args = {"export"};
    options.stdinBytes = request;
    // Logging is on because the road taken shows only in the log. Three pages against a threshold
    // of 2 count as large.
    options.env = {{"ZYV_HELPER_LOG", "1"},
                   {"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", "2"},
                   {"ZYV_EXPORT_TEST_FORCE_INITIAL_STREAMING_FAILURE", forced ? std::optional<std::string>("1") : std::nullopt}};
    const ProgramResult run = runProgram(helper(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
    std::vector<std::string> events;
    for (const std::string& line : zyvocr::testing::outputLines(run.stderrText)) {
      const auto start = line.find("\"message\":\"large-pdf-");
      // The searched text up to the event name is 11 characters long, so start + 11 is the first
      // letter of "large-pdf-" and the name runs to the next quotation mark.
      if (start != std::string::npos) events.push_back(line.substr(start + 11, line.find('"', start + 11) - start - 11));
    }
    const std::vector<std::string> expected =
        forced ? std::vector<std::string>{"large-pdf-streaming-write-started",
                                          "large-pdf-streaming-write-failed-falling-back",
                                          "large-pdf-chunked-streaming-recovery-started",
                                          "large-pdf-chunked-streaming-recovery-completed"}
               : std::vector<std::string>{"large-pdf-streaming-write-started", "large-pdf-streaming-write-completed"};
    // The whole list is compared, so an extra, absent or misplaced event fails, including a
    // fallback in the round that forces none.
    EXPECT_EQ(events, expected) << run.stderrText;

    // Every rotation is drawn into the page; the source's creator stays.
    const auto written = platform::pdfkit::EditableDocument::open(output);
    ASSERT_EQ(written.numberOfPages(), 3);
    for (std::int64_t i = 0; i < 3; ++i) EXPECT_EQ(written.page(i)->rotationAngle(), 0) << i;
    // A portrait page of 612 by 792 turned by 90 degrees: width and height change places in the
    // media box, and the page needs no rotation entry.
    EXPECT_EQ(written.page(0)->box(platform::pdfkit::PageBox::media), (base::Rect{0, 0, 792, 612}));
    EXPECT_EQ(written.infoText("Creator"), "Scan Station");
    EXPECT_NE(runProgram("/usr/bin/pdftotext", {output.string(), "-"}).stdoutText.find("Page three words"),
              std::string::npos);
  }
}

TEST(ExportCommandE2E, BadInputFailsClearlyAndLeavesNoFile) {
  ScratchDir dir;
  const fs::path picture = dir / "page.png";
  writeTextPage(picture, "Hello");
  const fs::path invalid = zyvocr::testing::testData("ocrmypdf/invalid.pdf");
  const fs::path plain = dir / "plain.pdf";
  zyvocr::testing::writeFile(plain, testing::scanPageDocument({}).build());
  const fs::path locked = dir / "locked.pdf";
  // With a user password set, the file cannot be opened without one, which makes it the locked
  // case.
  const ProgramResult encrypt = runProgram(
      "/usr/bin/qpdf", {"--encrypt", "user", "owner", "256", "--", plain.string(), locked.string()});
  ASSERT_EQ(encrypt.exitStatus, 0) << encrypt.stderrText;

  const auto doc = [](const fs::path& path, const std::string& kind) {
    ExportDocumentPayload d;
    d.path = path.string();
    d.kind = kind;
    d.texts = {"Hello"};
    return d;
  };
  const fs::path output = dir / "out.pdf";
  struct Case {
    const char* what;
    std::string request;
    std::string message;
  };
  // The bad file comes second in two cases, after a good picture, so the failure must also hold
  // when an earlier document is fine. Each message names the file at fault, not the first one.
  const Case cases[] = {
      {"an invalid PDF second", exportRequest("single", {doc(picture, "image"), doc(invalid, "pdf")}, output, false),
       "PDF file invalid: " + invalid.string() + "."},
      {"a locked PDF second", exportRequest("single", {doc(picture, "image"), doc(locked, "pdf")}, output, false),
       "PDF file is password-protected: " + locked.string() + "."},
      {"an invalid PDF first", exportRequest("single", {doc(invalid, "pdf")}, output, false),
       "PDF file invalid: " + invalid.string() + "."},
      {"no settings", R"({"mode":"single","outputPath":"/tmp/x.pdf","documents":[]})",
       "The data couldn\u2019t be read because it is missing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExportRun run = runExport(c.request);
    EXPECT_EQ(run.result.exitStatus, 1);
    // Stderr is compared whole: one line of JSON with the message and nothing else.
    EXPECT_EQ(run.result.stderrText, "{\"error\":" + quoted(c.message) + "}\n");
    EXPECT_FALSE(fs::exists(output));
  }
}


// ---- sources kept as they were, and failures that say what went wrong ----

// A one-page form: the label "Name:" in the page's content and a filled-in text field whose value
// shows only through its widget's appearance.
// A filled-in form; with `note`, the page also carries a printed annotation of another kind (a
// square whose appearance reads "PICKLED BEETS").
std::string filledFormPdf(bool note = false) {
  zyvocr::testing::PdfFixtureBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>");
  builder.object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  builder.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  builder.object(4, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                                ">> >> /Contents 7 0 R /Annots [5 0 R") +
                        (note ? " 8 0 R" : "") + "] >>");
  // Objects 8 and 9 exist only when the page's annotation list refers to 8. The form's box of 488
  // by 60 equals the size of the rectangle, 560 - 72 by 460 - 400, so the words are drawn
  // unscaled.
  if (note) {
    builder.object(8, "<< /Type /Annot /Subtype /Square /F 4 /Rect [72 400 560 460] /AP << /N 9 0 R >> >>");
    builder.stream(9, "/Type /XObject /Subtype /Form /BBox [0 0 488 60] /Resources << /Font << /F1 3 0 R >> >>",
                   "BT /F1 28 Tf 0 g 8 18 Td (PICKLED BEETS) Tj ET");
  }
  // The value stands in the field and in its appearance, stream 6, but not in the page's content.
  // The rectangle measures 400 by 50 like the appearance's box, so nothing is scaled.
  builder.object(5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (TOMATO SOUP) /F 4 /P 4 0 R "
                    "/Rect [160 590 560 640] /DA (/F1 28 Tf 0 g) /AP << /N 6 0 R >> >>");
  builder.stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 400 50] /Resources << /Font << /F1 3 0 R >> >>",
                 "BT /F1 28 Tf 0 g 4 14 Td (TOMATO SOUP) Tj ET");
  // The label's baseline at 604 matches that of the value, 590 + 14, so the two read as one line.
  builder.stream(7, "", "BT /F1 28 Tf 72 604 Td (Name:) Tj ET");
  return builder.build();
}

// Born-digital files through `zyvocr --output`: recognition reads their pages otherwise than their
// own sound text (dot leaders, small print), and they export with their text layer, tags, outline
// and form; a page's crop box survives the rebuilt road.
TEST(ExportCommandE2E, BornDigitalFilesKeepTheirStructure) {
  ScratchDir dir;
  const fs::path form = dir / "form.pdf";
  zyvocr::testing::writeFile(form, filledFormPdf());
  struct Case {
    fs::path source;
    std::vector<std::string> kept;  // catalog keys the output still has
  };
  const Case cases[] = {
      {zyvocr::testing::testData("ocrmypdf/tagged.pdf"), {"StructTreeRoot", "Outlines"}},
      {zyvocr::testing::testData("ocrmypdf/multipage.pdf"), {"Outlines"}},
      {form, {"AcroForm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.string());
    // The prefix is needed for the form, which lies in this same folder: without it the output
    // would overwrite its source.
    const fs::path output = dir / ("out-" + c.source.filename().string());
    RunOptions options;
    options.args = {"--input", c.source.string(), "--output", output.string()};
    options.timeout = std::chrono::minutes(3);
    const ProgramResult run = runProgram(zyvocr::testing::binaryDir() / "ZyvOCRHelper" / "zyvocr", options);
    ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
    EXPECT_EQ(runProgram("/usr/bin/qpdf", {"--check", output.string()}).exitStatus, 0);
    const std::string text = runProgram("/usr/bin/pdftotext", {output.string(), "-"}).stdoutText;
    // A few characters are enough here; the check only rules out an output whose text layer is
    // empty or nearly so.
    EXPECT_GT(collapsedWhiteSpace(text).size(), 4u) << text;
    const platform::pdfkit::EditableDocument written = platform::pdfkit::EditableDocument::open(output);
    for (const std::string& key : c.kept) EXPECT_TRUE(written.catalogHasKey(key)) << key;
  }

  // Two documents go through the rebuilt road; the cropped page keeps its crop box there.
  const fs::path cropped = zyvocr::testing::testData("review/ocr/box_crop.pdf");
  ExportDocumentPayload document;
  document.path = cropped.string();
  document.kind = "pdf";
  document.texts = {"words"};
  const fs::path combined = dir / "combined.pdf";
  // The same one-page document is given twice, so both output pages are compared with the same
  // source page.
  const ExportRun run = runExport(exportRequest("single", {document, document}, combined.string(), false));
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.stderrText;
  const auto source = platform::pdfkit::EditableDocument::open(cropped).page(0);
  const auto written = platform::pdfkit::EditableDocument::open(combined);
  for (std::int64_t page = 0; page < 2; ++page) {
    const auto out = written.page(page);
    const base::Rect crop = out->box(platform::pdfkit::PageBox::crop);
    const base::Rect media = out->box(platform::pdfkit::PageBox::media);
    const base::Rect sourceCrop = source->box(platform::pdfkit::PageBox::crop);
    const base::Rect sourceMedia = source->box(platform::pdfkit::PageBox::media);
    // Ratios are compared, not points, so a page rebuilt at another scale passes as long as the
    // crop covers the same share of it.
    EXPECT_NEAR(crop.width / media.width, sourceCrop.width / sourceMedia.width, 1e-6);
    EXPECT_NEAR(crop.height / media.height, sourceCrop.height / sourceMedia.height, 1e-6);
    // Guards the two checks above, which would also hold for a page without any crop if the source
    // had none.
    EXPECT_LT(crop.width, media.width);
  }
}

// Flattened, a filled-in form still shows its value, and the page's other annotations with it:
// the page's picture has them drawn in.
TEST(ExportCommandE2E, AFlattenedFormShowsItsValues) {
  ScratchDir dir;
  const fs::path form = dir / "form.pdf";
  zyvocr::testing::writeFile(form, filledFormPdf(true));
  ExportDocumentPayload document;
  document.path = form.string();
  document.kind = "pdf";
  document.texts = {"Name:"};
  const fs::path output = dir / "flat.pdf";
  std::string request = exportRequest("single", {document}, output.string(), false);
  const std::string off = R"("flattenPdfContent":false)";
  request.replace(request.find(off), off.size(), R"("flattenPdfContent":true)");
  const ExportRun run = runExport(request);
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.stderrText;
  // With no annotation objects left, the values can only come from what was drawn into the page.
  EXPECT_EQ(platform::pdfkit::EditableDocument::open(output).page(0)->annotationCount(), 0);
  // Recognised from its picture, the flat page reads the value.
  const ExportDocumentPayload read = recognised(output, "pdf");
  ASSERT_EQ(read.texts.size(), 1u);
  // TOMATO comes from the form field and PICKLED from the square annotation. Neither word is in
  // the page's content or in the text sent with the request, so finding them shows that both
  // appearances were drawn.
  EXPECT_NE(read.texts[0].find("TOMATO"), std::string::npos) << read.texts[0];
  EXPECT_NE(read.texts[0].find("PICKLED"), std::string::npos) << read.texts[0];
}

// Looks at the folder's direct entries only, for the names with and without the leading dot.
void expectNoExportFolders(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with(".zyvocr-export") || name.starts_with("zyvocr-export")) << entry.path();
  }
}

// A full disk and a read-only folder say so, naming the output; neither leaves anything behind.
TEST(ExportCommandE2E, StorageFailuresNameTheOutputAndTheCause) {
  ScratchDir dir;
  ExportDocumentPayload document = picturePages(dir, 40);

  // A file system of 64 KB, which the 40 page export cannot fit into. Mounting may be refused, for
  // instance without the needed rights, and then the test is skipped.
  const ScratchMount full(dir / "full", "size=64k");
  if (!full.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const fs::path tooLarge = dir / "full" / "out.pdf";
  ExportRun run = runExport(exportRequest("single", {document}, tooLarge.string(), false, false));
  EXPECT_EQ(run.result.exitStatus, 1);
  // The error is parsed first, so the comparison does not depend on how JSON escapes the curly
  // quotation marks.
  EXPECT_EQ(base::json::parse(run.result.stderrText).at("error").get<std::string>(),
            "The PDF \u201C" + tooLarge.string() + "\u201D couldn't be saved because there isn't enough space.");
  // Partial output and staging folders would both show here.
  EXPECT_TRUE(fs::is_empty(dir / "full"));

  const ScratchMount readOnly(dir / "read-only", "ro,size=1m");
  // An assertion, not a skip: the first mount worked, so a failure of this one is a real error.
  ASSERT_TRUE(readOnly.mounted());
  const fs::path refused = dir / "read-only" / "out.pdf";
  run = runExport(exportRequest("single", {document}, refused.string(), false, false));
  EXPECT_EQ(run.result.exitStatus, 1);
  EXPECT_EQ(base::json::parse(run.result.stderrText).at("error").get<std::string>(),
            "The PDF \u201C" + refused.string() + "\u201D couldn't be saved because its volume is read-only (EROFS).");
}

// A reader that stops reading progress cannot hold a cancel; an export killed outright leaves
// folders that the next export into the same place removes.
TEST(ExportCommandE2E, CancelAndKillLeaveACleanState) {
  ScratchDir dir;
  // Many pages, because the second half needs the helper still staging some seconds after its
  // folder appears.
  ExportDocumentPayload document = picturePages(dir, 400);
  const fs::path output = dir / "out.pdf";

  // Progress into a full pipe nobody reads: the helper waits on it, and SIGTERM ends it.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // Filled before the helper starts: its first progress line already finds no room.
  ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, ' ');
  // In non-blocking mode a write to the full pipe returns -1, which ends the loop; a blocking one
  // would hang here. Blocking is restored before the spawn because the flag belongs to the open
  // pipe, and the helper would share it and get an error instead of waiting.
  while (::write(ends[1], filler.data(), filler.size()) > 0) {
  }
  ::fcntl(ends[1], F_SETFL, 0);
  base::process::SpawnOptions spawn;
  spawn.argv = {helper().string(), "export"};
  spawn.stdinBytes = exportRequest("single", {document}, output.string(), true, false);
  spawn.stdoutMode = base::process::Stream::descriptor;
  // The test keeps the read end open until the helper has ended. Were it closed, a write would
  // fail at once and the helper would not wait on the pipe.
  spawn.stdoutDescriptor = ends[1];
  {
    base::process::Child child = base::process::Child::spawn(spawn);
    ::close(ends[1]);
    base::process::Result result;
    // Set after the result is stored, so the test thread can poll for the end with a time limit,
    // which a plain join does not offer.
    std::atomic<bool> done{false};
    std::thread waiter([&] {
      result = child.communicate({std::chrono::minutes(3)});
      done = true;
    });
    // Until the helper waits in its write to the pipe.
    const fs::path waitChannel = "/proc/" + std::to_string(child.pid()) + "/wchan";
    bool blocked = false;
    for (int i = 0; i < 1200 && !blocked; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // In the write itself, or waiting for room to write.
      const std::string channel = zyvocr::testing::readFile(waitChannel);
      blocked = channel == "pipe_write" || channel.find("poll") != std::string::npos;
    }
    // Not an assertion, since returning here would leave the waiter thread unjoined.
    EXPECT_TRUE(blocked);
    ::kill(child.pid(), SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    // The cancel gets two seconds. Nobody empties the pipe meanwhile, so a helper that first had
    // to finish its write would still be running.
    while (!done && std::chrono::steady_clock::now() - signalled < std::chrono::seconds(2)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(done.load()) << "the cancel waited on the full pipe";
    // Ends a stuck helper so that the join below returns promptly instead of after the three
    // minute limit.
    if (!done) ::kill(child.pid(), SIGKILL);
    waiter.join();
    EXPECT_EQ(result.status.code, 1) << result.status.describe();
    EXPECT_EQ(result.stderrBytes, "{\"error\":\"PDF export was cancelled.\"}\n");
  }
  ::close(ends[0]);
  EXPECT_FALSE(fs::exists(output));
  expectNoExportFolders(dir.path());

  // SIGKILL while staging: the folder stays, and the next export into this folder removes it.
  spawn.stdoutMode = base::process::Stream::capture;
  // The spawn options are used again with the same command. Stdout is captured now, as the pipe is
  // closed, and progress is off.
  spawn.stdinBytes = exportRequest("single", {document}, output.string(), false, false);
  {
    base::process::Child child = base::process::Child::spawn(spawn);
    std::thread waiter([&] { (void)child.communicate({std::chrono::minutes(3)}); });
    bool staged = false;
    // Waits up to about a minute for the staging folder, the sign that the export has begun to
    // write.
    for (int i = 0; i < 1200 && !staged; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        staged = staged || entry.path().filename().string().starts_with(".zyvocr-export-");
      }
    }
    EXPECT_TRUE(staged);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ::kill(child.pid(), SIGKILL);
    waiter.join();
  }
  // A moment later, as a user would start again.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  bool left = false;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    left = left || entry.path().filename().string().starts_with(".zyvocr-export-");
  }
  // Without a folder left behind, the last check would pass without proving any removal. It also
  // shows that the kill came before the export had finished.
  EXPECT_TRUE(left);
  // One page is enough for the second export, since only its clearing of the old folder matters.
  document.texts.assign(1, "text");
  const ExportRun again = runExport(exportRequest("single", {document}, output.string(), false, false));
  ASSERT_EQ(again.result.exitStatus, 0) << again.result.stderrText;
  expectNoExportFolders(dir.path());
}
}  // namespace
}  // namespace zyvocr
