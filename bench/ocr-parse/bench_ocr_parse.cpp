// The OCR'd parse (`qprobe parse --ocr`, N workers) against poppler and Tesseract doing the same
// work by hand in the same run: `pdftoppm -r 150 -gray` of every page into PGM files (no PNG
// compression, which would only slow the peer down), then N processes of
// `OMP_THREAD_LIMIT=1 tesseract page.pgm - --psm 3` at a time. Our parse without OCR runs too, for
// what recognition costs over it. Prints, per document, the wall times, their ratios, both
// character error rates and every run's word recall (the share of the reference text's words
// found, as a bag of words, which does not depend on reading order), the pages our parse sent to
// recognition and at which resolutions, and our peak resident memory. Target: ours at most the
// peer's time with the same word recall, or a clearly better word recall.
//
// Usage: bench_ocr_parse [PDF[=REFERENCE.txt]...] [--workers N] [--qprobe PATH] [--book-pages N]
// Without PDFs it runs: a 12-page scan whose text is known (the generated text pages rendered by
// PDFium at 300 dpi grey, one JPEG per page); the two small scans of the test data,
// review/ocr/small-page-scan.pdf (reference: its own text layer, as pdftotext reads it) and
// review/ocr/small-dense-scan.pdf (reference: the UNLV ground truth of its page,
// tesseract/8087_054.3B.txt; its own layer holds a third of it); and a pdfTeX book of 300 pages
// set in Type3 bitmap fonts (bench/support's generator, when pdflatex is installed; reference: our
// parse without OCR; --book-pages 0 leaves it out). A PDF given by hand is checked against the
// reference named after "=", else "<name>.txt" beside it, else its own text layer when pdftotext
// finds words in it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/fs/files.h"
#include "base/tempfile/tempfile.h"
#include "base/threadpool/threadpool.h"
#include "bench/support/known_text_pages.h"
#include "bench/support/measured_run.h"
#include "bench/support/pdftex_book.h"
#include "pdfium/pdfium.h"
#include "platform/imageio/encoders.h"
#include "platform/vision/tests/test_images.h"
#include "tests/support/pdf_fixture.h"

namespace {

namespace fs = std::filesystem;
using zyvocr::bench::Cost;
using zyvocr::bench::runMeasured;
using zyvocr::platform::vision::testing::characterErrorRate;

constexpr int kGeneratedPages = 12;

struct Document {
  std::string name;
  fs::path pdf;
  // The known text of each page; one entry for the whole document when only that is known; none
  // when nothing is.
  std::vector<std::string> expected;
};

// Outputs and transcripts: text, far below this.
constexpr std::size_t kLargestText = std::size_t{1} << 28;

std::string readFile(const fs::path& path) { return zyvocr::base::fs::readFile(path, kLargestText); }

// The files in `dir` whose names begin with `prefix`, sorted by name.
std::vector<fs::path> filesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The generated text pages as a scan: each page drawn by PDFium at 300 dpi grey into a JPEG, and
// those JPEGs as the pages of a new PDF.
Document scannedKnownText(const fs::path& dir) {
  Document document{"generated 300-dpi grey scan", dir / "scan.pdf", {}};
  const std::string known = zyvocr::bench::knownTextPdf(kGeneratedPages);
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < kGeneratedPages; ++i) kids += std::to_string(10 + 3 * i) + " 0 R ";
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kGeneratedPages) + " >>");
  {
    const auto library = quorrel::pdfium::Library::init();
    const quorrel::pdfium::Document source = library.load_document_from_bytes(known);
    for (int i = 0; i < kGeneratedPages; ++i) {
      const quorrel::pdfium::Bitmap bitmap = source.page(i).render_with_form(nullptr, 300.0f);
      const std::vector<std::uint8_t> grey = bitmap.to_luma();
      const int width = bitmap.width();
      const auto jpeg = zyvocr::platform::imageio::encodeJpegSamples(
          width, bitmap.height(), 1,
          [&](int y, std::span<std::uint8_t> row) {
            const auto from = grey.begin() + static_cast<std::ptrdiff_t>(y) * width;
            std::copy(from, from + width, row.begin());
          },
          0.9, std::nullopt);
      if (!jpeg) {
        std::fprintf(stderr, "cannot encode page %d\n", i + 1);
        std::exit(1);
      }
      const std::int64_t page = 10 + 3 * i;
      pdf.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                           std::to_string(page + 1) + " 0 R /Resources << /XObject << /Im " +
                           std::to_string(page + 2) + " 0 R >> >> >>");
      pdf.stream(page + 1, "", "q 612 0 0 792 0 0 cm /Im Do Q");
      pdf.stream(page + 2,
                 "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                     std::to_string(bitmap.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                 *jpeg);
      document.expected.push_back(zyvocr::bench::knownTextPageText(i));
    }
  }
  zyvocr::base::fs::writeFileAtomically(document.pdf, pdf.build());
  return document;
}

// The text of `pdf`'s own text layer as pdftotext reads it; none when it holds no word.
std::optional<std::string> textLayer(const fs::path& pdf, const fs::path& dir) {
  const fs::path output = dir / "layer.txt";
  runMeasured({"pdftotext", pdf.string(), output.string()});
  if (!fs::exists(output)) return std::nullopt;
  std::string text = readFile(output);
  fs::remove(output);
  std::istringstream words(text);
  std::string word;
  if (!(words >> word)) return std::nullopt;
  return text;
}

Document givenDocument(const fs::path& pdf, const std::optional<fs::path>& reference, const fs::path& dir) {
  Document document{pdf.filename().string(), pdf, {}};
  fs::path truth = pdf;
  truth.replace_extension(".txt");
  if (reference) {
    document.expected.push_back(readFile(*reference));
    document.name += " (reference " + reference->filename().string() + ")";
  } else if (fs::exists(truth)) {
    document.expected.push_back(readFile(truth));
  } else if (std::optional<std::string> layer = textLayer(pdf, dir)) {
    document.expected.push_back(std::move(*layer));
    document.name += " (reference: its own text layer)";
  }
  return document;
}

// The grid text of every page in qprobe parse's output (its lines begin "| ").
std::vector<std::string> pageTexts(const std::string& output) {
  std::vector<std::string> pages;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("page ", 0) == 0 && line.find(" width ") != std::string::npos) {
      pages.emplace_back();
    } else if (line.rfind("| ", 0) == 0 && !pages.empty()) {
      pages.back() += line.substr(2) + "\n";
    }
  }
  return pages;
}

// Errors weighed by the length of each page's known text; absent when nothing is known.
std::optional<double> errorRate(const std::vector<std::string>& recognised, const std::vector<std::string>& expected) {
  if (expected.empty()) return std::nullopt;
  std::vector<std::string> read = recognised;
  if (expected.size() == 1 && read.size() > 1) {
    std::string all;
    for (const auto& text : read) all += text + "\n";
    read = {all};
  }
  double errors = 0;
  double length = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const double size = static_cast<double>(expected[i].size());
    errors += characterErrorRate(i < read.size() ? read[i] : std::string(), expected[i]) * size;
    length += size;
  }
  return length > 0 ? errors / length : 0;
}

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The share of the known words that were read, each read word matching one known word at most;
// absent when nothing is known.
std::optional<double> wordRecall(const std::vector<std::string>& recognised, const std::vector<std::string>& expected) {
  if (expected.empty()) return std::nullopt;
  std::multiset<std::string> read;
  for (const auto& text : recognised) {
    for (auto& word : wordsOf(text)) read.insert(std::move(word));
  }
  std::size_t known = 0;
  std::size_t found = 0;
  for (const auto& text : expected) {
    for (const auto& word : wordsOf(text)) {
      ++known;
      if (const auto at = read.find(word); at != read.end()) {
        read.erase(at);
        ++found;
      }
    }
  }
  return known > 0 ? static_cast<double>(found) / static_cast<double>(known) : 1.0;
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  std::vector<std::string> texts;  // per page
  std::size_t recognised = 0;      // pages sent to recognition
  std::set<std::string> dpis;      // their resolutions
};

// The pages qprobe parse sent to recognition ("ocr dpi D ..." lines) and their resolutions.
void readRecognition(const std::string& output, Run& run) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("ocr dpi ", 0) != 0) continue;
    ++run.recognised;
    run.dpis.insert(line.substr(8, line.find(' ', 8) - 8));
  }
}

Run ours(const std::string& qprobe, const Document& document, std::size_t workers, const fs::path& dir, bool ocr) {
  const fs::path output = dir / "ours.txt";
  const fs::path tessdata = dir / "tessdata";
  fs::create_directories(tessdata);
  std::vector<std::string> argv = {qprobe, "parse", document.pdf.string(), "--workers", std::to_string(workers)};
  if (ocr) argv.insert(argv.end(), {"--ocr", "--tessdata", tessdata.string()});
  const Cost cost = runMeasured(argv, "/dev/null", output);
  const std::string text = readFile(output);
  Run run;
  run.seconds = cost.wall;
  run.peakKiB = cost.peakKiB;
  run.texts = pageTexts(text);
  readRecognition(text, run);
  fs::remove(output);
  return run;
}

Run peer(const Document& document, std::size_t workers, const fs::path& dir) {
  const fs::path images = dir / "peer";
  fs::create_directories(images);
  const auto start = std::chrono::steady_clock::now();
  runMeasured({"pdftoppm", "-r", "150", "-gray", document.pdf.string(), (images / "page").string()});
  const std::vector<fs::path> pages = filesStartingWith(images, "page-");
  zyvocr::base::threadpool::concurrentFor(pages.size(), workers, [&](std::size_t i) {
    fs::path text = pages[i];
    text.replace_extension(".txt");
    runMeasured({"env", "OMP_THREAD_LIMIT=1", "tesseract", pages[i].string(), "-", "--psm", "3"}, "/dev/null", text);
  });
  Run run;
  run.seconds = since(start);
  for (fs::path page : pages) run.texts.push_back(readFile(page.replace_extension(".txt")));
  fs::remove_all(images);
  return run;
}

std::string rate(const std::optional<double>& value) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", *value);
  return text;
}

std::string joined(const std::set<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += (text.empty() ? "" : ", ") + value;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ZYV_QPROBE_PATH
  std::string qprobe = ZYV_QPROBE_PATH;
#else
  std::string qprobe = "qprobe";
#endif
  std::size_t workers = std::max(1u, std::thread::hardware_concurrency());
  int bookPages = 300;
  std::vector<std::pair<fs::path, std::optional<fs::path>>> given;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--workers" && i + 1 < argc) {
      workers = std::max<std::size_t>(1, std::strtoul(argv[++i], nullptr, 10));
    } else if (argument == "--qprobe" && i + 1 < argc) {
      qprobe = argv[++i];
    } else if (argument == "--book-pages" && i + 1 < argc) {
      bookPages = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else if (!argument.empty() && argument[0] == '-') {
      std::fprintf(stderr,
                   "usage: bench_ocr_parse [PDF[=REFERENCE.txt]...] [--workers N] [--qprobe PATH] [--book-pages N]\n");
      return 2;
    } else if (const std::size_t at = argument.find('='); at != std::string::npos) {
      given.emplace_back(argument.substr(0, at), fs::path(argument.substr(at + 1)));
    } else {
      given.emplace_back(argument, std::nullopt);
    }
  }
  const auto dir = zyvocr::base::tempfile::TempDir::create("bench-ocr-parse");
  std::vector<Document> documents;
  for (const auto& [pdf, reference] : given) documents.push_back(givenDocument(pdf, reference, dir.path()));
  std::optional<std::string> book;
  if (documents.empty()) {
    documents.push_back(scannedKnownText(dir.path()));
#ifdef ZYV_TESTDATA
    const fs::path data = ZYV_TESTDATA;
    documents.push_back(givenDocument(data / "review/ocr/small-page-scan.pdf", std::nullopt, dir.path()));
    documents.push_back(
        givenDocument(data / "review/ocr/small-dense-scan.pdf", data / "tesseract/8087_054.3B.txt", dir.path()));
#endif
    if (bookPages > 0) {
      book = zyvocr::bench::pdftexBook(dir, bookPages);
      if (book) {
        documents.push_back({"pdfTeX book in Type3 bitmap fonts (reference: our parse without OCR)", *book, {}});
      } else {
        std::printf("pdfTeX Type3 book left out: pdflatex missing or failing (scripts/bootstrap --bench-peers)\n");
      }
    }
  }

  bool met = true;
  for (Document& document : documents) {
    const Run plain = ours(qprobe, document, workers, dir.path(), false);
    if (book && document.pdf == *book) {
      for (const std::string& page : plain.texts) document.expected.push_back(page);
    }
    const Run our = ours(qprobe, document, workers, dir.path(), true);
    const Run their = peer(document, workers, dir.path());
    const double ratio = their.seconds > 0 ? our.seconds / their.seconds : 0;
    const double cost = plain.seconds > 0 ? our.seconds / plain.seconds : 0;
    const auto ourRecall = wordRecall(our.texts, document.expected);
    const auto plainRecall = wordRecall(plain.texts, document.expected);
    const auto theirRecall = wordRecall(their.texts, document.expected);
    // Equal recall: within half a percentage point of the peer's, or better.
    const bool recallHeld = !ourRecall || !theirRecall || *ourRecall >= *theirRecall - 0.005;
    const bool recallBetter = ourRecall && theirRecall && *ourRecall > *theirRecall + 0.005;
    met = met && ((ratio <= 1.0 && recallHeld) || recallBetter);
    std::printf("%s (%zu pages, %zu workers)\n", document.name.c_str(), their.texts.size(), workers);
    std::printf("  qprobe parse --ocr:            %7.2f s, peak RSS %7.1f MiB, CER %s, word recall %s, %zu pages recognised",
                our.seconds, static_cast<double>(our.peakKiB) / 1024.0,
                rate(errorRate(our.texts, document.expected)).c_str(), rate(ourRecall).c_str(), our.recognised);
    if (!our.dpis.empty()) std::printf(" at %s dpi", joined(our.dpis).c_str());
    std::printf("\n  qprobe parse (no OCR):         %7.2f s, word recall %s\n", plain.seconds, rate(plainRecall).c_str());
    std::printf("  pdftoppm -r 150 (PGM) + tesseract: %7.2f s, CER %s, word recall %s\n", their.seconds,
                rate(errorRate(their.texts, document.expected)).c_str(), rate(theirRecall).c_str());
    std::printf("  ratio ours / peer:             %7.2f (target at most 1.0 with equal word recall)%s\n", ratio,
                recallHeld ? (recallBetter ? ", word recall above the peer's" : "") : ", word recall below the peer's");
    std::printf("  ratio ours / ours without OCR: %7.2f\n", cost);
  }
  return met ? 0 : 1;
}
