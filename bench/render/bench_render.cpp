// Times whole processes, start-up included, rendering PDF pages to PNG files at D dots per inch:
//
//   per page:  `ZyvOCRHelper render` (one process per page) against `pdftoppm -r D -png -f i -l i`
//              and `mutool draw -r D` (one process per page each);
//   document:  one `ZyvOCRHelper page-session` over every page against one `pdftoppm` run;
//   start-up:  the CPU time of `ZyvOCRHelper file-types`, which reads no file.
//
// Prints wall and CPU seconds, peak resident memory and output bytes of each side, and the ratios
// ours / peer. Targets: per-page ratio to mutool at most 1.0, page session to pdftoppm at most 0.5,
// file-types start-up at most 0.05 s of CPU. Each measurement is repeated and the fastest round
// kept, which damps the noise of a shared machine.
//
// Usage: bench_render [pages] [pdf] [dpi] [rounds]   (defaults: 10 generated pages, 150 dpi, 3;
// an empty pdf argument keeps the generated pages, a pdf's own pages are limited to `pages`)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "base/tempfile/tempfile.h"
#include "bench/support/measured_run.h"
#include "platform/pdfkit/document.h"
#include "platform/pdfkit/testing/pdf_fixture.h"

namespace {

namespace fs = std::filesystem;
using zyvocr::bench::Cost;
using zyvocr::bench::runMeasured;
using zyvocr::platform::pdfkit::testing::FixturePage;
using zyvocr::platform::pdfkit::testing::formatNumber;

// A text-heavy page with rules and filled shapes, different on every page.
FixturePage benchPage(int index) {
  FixturePage page;
  std::string content = "BT /F1 10 Tf 12 TL 54 740 Td\n";
  for (int line = 0; line < 55; ++line) {
    content += "(Page " + std::to_string(index + 1) + " line " + std::to_string(line + 1) +
               ": The quick brown fox jumps over the lazy dog 0123456789.) '\n";
  }
  content += "ET\n";
  for (int i = 0; i < 20; ++i) {
    const double x = 40 + (i * 27 + index * 13) % 500;
    const double y = 40 + (i * 41 + index * 7) % 700;
    content += formatNumber(0.1 * (i % 10)) + " g " + formatNumber(x) + " " + formatNumber(y) + " 30 18 re f\n";
    content += "0 G 0.5 w " + formatNumber(x) + " " + formatNumber(y) + " m " + formatNumber(x + 120) + " " +
               formatNumber(y + 60) + " l S\n";
  }
  page.content = content;
  return page;
}

std::uintmax_t folderBytes(const fs::path& folder) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(folder)) total += entry.file_size();
  return total;
}

// The fastest of `rounds` runs of `measure`, which starts from an empty output folder each time.
struct Measured {
  Cost cost;
  std::uintmax_t bytes = 0;
};

Measured fastest(int rounds, const fs::path& folder, const std::function<Cost()>& measure) {
  Measured best;
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const Cost cost = measure();
    if (r == 0 || cost.wall < best.cost.wall) best = {cost, folderBytes(folder)};
  }
  return best;
}

void printRow(const char* name, const Measured& m) {
  std::printf("  %-28s %8.3f %8.3f %9.1f %10.1f\n", name, m.cost.wall, m.cost.cpu, static_cast<double>(m.cost.peakKiB) / 1024.0,
              static_cast<double>(m.bytes) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 10;
  const double dpi = argc > 3 ? std::atof(argv[3]) : 150;
  const int rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 3);
  const std::string helper = ZYV_HELPER_PATH;
  auto work = zyvocr::base::tempfile::TempDir::create("bench-render");
  fs::path pdf;
  if (argc > 2 && argv[2][0] != '\0') {
    pdf = fs::absolute(argv[2]);
  } else {
    std::vector<FixturePage> list;
    for (int i = 0; i < pages; ++i) list.push_back(benchPage(i));
    pdf = work / "bench.pdf";
    std::ofstream(pdf, std::ios::binary) << zyvocr::platform::pdfkit::testing::makePdf(list);
  }

  // The long edge that gives `dpi` for each page (its turned media box), as the renderers see it.
  std::vector<double> longEdges;
  {
    const auto document = zyvocr::platform::pdfkit::Document::open(pdf);
    const std::int64_t count = std::min<std::int64_t>(document.numberOfPages(), argc > 2 && argv[2][0] != '\0' ? pages : 1 << 30);
    for (std::int64_t i = 0; i < count; ++i) {
      const auto page = document.page(i + 1);
      const auto box = page->mediaBox();
      longEdges.push_back(std::fmax(box.width, box.height) * dpi / 72.0);
    }
  }
  const int count = static_cast<int>(longEdges.size());
  const std::string resolution = formatNumber(dpi);

  // Requests written once, outside the timing.
  const fs::path requests = work / "requests";
  fs::create_directories(requests);
  std::string sessionLines;
  const fs::path sessionOut = work / "session";
  for (int i = 0; i < count; ++i) {
    const zyvocr::base::json::Value input{{"path", pdf.string()}, {"pageIndex", i}, {"maxLongEdge", longEdges[static_cast<std::size_t>(i)]}};
    std::ofstream(requests / (std::to_string(i) + ".json")) << zyvocr::base::json::encode(input);
    sessionLines += zyvocr::base::json::encode(zyvocr::base::json::Value{
                        {"version", 1},
                        {"requestId", std::to_string(i)},
                        {"operation", "render"},
                        {"input", input},
                        {"sourceIdentity", ""},
                        {"outputPath", (sessionOut / ("page-" + std::to_string(i) + ".png")).string()},
                        {"retainImage", false}}) +
                    "\n";
  }
  std::ofstream(requests / "session.jsonl") << sessionLines;

  const fs::path ours = work / "ours";
  const fs::path tmp = work / "tmp";
  fs::create_directories(tmp);
  // The helper writes its PNG into the temporary folder; it is moved into the output folder.
  setenv("TMPDIR", tmp.c_str(), 1);
  const Measured oursPerPage = fastest(rounds, ours, [&] {
    Cost total;
    for (int i = 0; i < count; ++i) {
      total += runMeasured({helper, "render"}, requests / (std::to_string(i) + ".json"), work / "reply.json");
      std::ifstream in(work / "reply.json");
      const std::string reply((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const fs::path png = zyvocr::base::json::parse(reply.substr(0, reply.find('\n')))["path"].get<std::string>();
      fs::rename(png, ours / png.filename());
    }
    return total;
  });
  const fs::path popplerPages = work / "pdftoppm";
  const Measured popplerPerPage = fastest(rounds, popplerPages, [&] {
    Cost total;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i + 1);
      total += runMeasured({"pdftoppm", "-r", resolution, "-png", "-f", n, "-l", n, "-singlefile", pdf.string(),
                            (popplerPages / ("page-" + n)).string()});
    }
    return total;
  });
  const fs::path mupdfPages = work / "mutool";
  const Measured mupdfPerPage = fastest(rounds, mupdfPages, [&] {
    Cost total;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i + 1);
      total += runMeasured(
          {"mutool", "draw", "-q", "-r", resolution, "-o", (mupdfPages / ("page-" + n + ".png")).string(), pdf.string(), n});
    }
    return total;
  });
  const Measured session = fastest(rounds, sessionOut, [&] {
    const Cost cost = runMeasured({helper, "page-session"}, requests / "session.jsonl", work / "replies.jsonl");
    std::ifstream in(work / "replies.jsonl");
    for (std::string line; std::getline(in, line);) {
      if (zyvocr::base::json::parse(line)["kind"] != "render") {
        std::fprintf(stderr, "page-session failed: %s\n", line.c_str());
        std::exit(1);
      }
    }
    return cost;
  });
  const fs::path popplerDocument = work / "pdftoppm-document";
  const Measured popplerAll = fastest(rounds, popplerDocument, [&] {
    return runMeasured({"pdftoppm", "-r", resolution, "-png", "-f", "1", "-l", std::to_string(count), pdf.string(),
                        (popplerDocument / "page").string()});
  });
  const fs::path nothing = work / "nothing";
  constexpr int kStartups = 20;
  const Measured startup = fastest(rounds, nothing, [&] {
    Cost total;
    for (int i = 0; i < kStartups; ++i) total += runMeasured({helper, "file-types"});
    return total;
  });

  std::printf("%d pages of %s at %s dpi; fastest of %d rounds\n\n", count, pdf.filename().c_str(), resolution.c_str(),
              rounds);
  std::printf("  %-28s %8s %8s %9s %10s\n", "", "wall s", "cpu s", "peak MiB", "output KiB");
  printRow("ZyvOCRHelper render / page", oursPerPage);
  printRow("pdftoppm / page", popplerPerPage);
  printRow("mutool draw / page", mupdfPerPage);
  printRow("ZyvOCRHelper page-session", session);
  printRow("pdftoppm, one run", popplerAll);
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\nper-page process, ours / mutool draw: time %.3f (target <= 1.0), output size %.3f\n",
              ratio(oursPerPage.cost.wall, mupdfPerPage.cost.wall),
              ratio(static_cast<double>(oursPerPage.bytes), static_cast<double>(mupdfPerPage.bytes)));
  std::printf("per-page process, ours / pdftoppm:    time %.3f, output size %.3f (target <= 1.0)\n",
              ratio(oursPerPage.cost.wall, popplerPerPage.cost.wall),
              ratio(static_cast<double>(oursPerPage.bytes), static_cast<double>(popplerPerPage.bytes)));
  std::printf("page session / one pdftoppm run:      time %.3f (target <= 0.5), output size %.3f\n",
              ratio(session.cost.wall, popplerAll.cost.wall),
              ratio(static_cast<double>(session.bytes), static_cast<double>(popplerAll.bytes)));
  std::printf("file-types start-up: %.4f s of CPU per process (target <= 0.05), %.4f s wall, peak %.1f MiB\n",
              startup.cost.cpu / kStartups, startup.cost.wall / kStartups, static_cast<double>(startup.cost.peakKiB) / 1024.0);
  return 0;
}
