/*
 * Renders chosen pages of a PDF to PNG files and prints a line for each screenshot and for each
 * rectangle in it. The command line is first read in full into a request, so a bad argument ends
 * with the usage text and status 2 before the parser is built or a file is written. The request
 * then drives a single render call, whose results are written and printed in the order they come
 * back.
 */
#include "quorrel/tools/qprobe_screenshot.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs/files.h"
#include "base/trace/format.h"
#include "quorrel/config/quorrel_config.h"
#include "quorrel/parser/quorrel.h"
#include "quorrel/screenshots/screenshots.h"
#include "quorrel/tools/qprobe_settings.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

int usage() {
  std::fputs("usage: qprobe screenshot <file> [PAGE,PAGE,...] [--out DIR] [--set NAME=VALUE]...\n", stderr);
  return 2;
}

struct Request {
  std::string file;
  std::optional<std::vector<std::uint32_t>> pages;
  std::filesystem::path out = ".";
  quorrel::config::QuorrelConfig config;
};

// "N,N,..." with any whole numbers, 0 and numbers beyond the document included.
std::optional<std::vector<std::uint32_t>> rawPageList(std::string_view text) {
  std::vector<std::uint32_t> pages;
  for (std::size_t from = 0; from <= text.size();) {
    // A missing comma counts as the end of the text: for "3,1" the pieces end at 1 and 3, `from`
    // becomes 2 and then 4, and the loop stops. Because of the <= above, a trailing comma leaves
    // one last empty piece, which from_chars refuses, as it does an empty list.
    const std::size_t comma = std::min(text.find(',', from), text.size());
    std::uint32_t page = 0;
    const auto [end, error] = std::from_chars(text.data() + from, text.data() + comma, page);
    if (error != std::errc{} || end != text.data() + comma) return std::nullopt;
    pages.push_back(page);
    from = comma + 1;
  }
  return pages;
}

std::optional<Request> read(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  Request request;
  request.file = argv[2];
  int i = 3;
  if (i < argc && std::string_view(argv[i]).rfind("--", 0) != 0) {
    request.pages = rawPageList(argv[i++]);
    if (!request.pages) return std::nullopt;
  }
  for (; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Both options take a value, so an option that comes last is refused whatever its name.
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (option == "--out") {
      request.out = value;
    } else if (option != "--set" || !applySetting(value, request.config)) {
      return std::nullopt;
    }
  }
  return request;
}

int run(const Request& request) {
  const quorrel::config::QuorrelConfig& config = request.config;
  const quorrel::parser::Quorrel parser(config);
  const std::vector<quorrel::screenshots::ScreenshotResult> results =
      parser.render_screenshots(quorrel::types::PdfPath{request.file}, request.pages, config.continue_on_page_error);
  // Counts the screenshots per page number, so that a repeated page does not overwrite its own
  // file: two results for page 2 become page-2.png and page-2-2.png.
  std::map<std::uint32_t, int> seen;
  for (const auto& shot : results) {
    const int repetition = ++seen[shot.page_num];
    std::string name = "page-" + std::to_string(shot.page_num);
    if (repetition > 1) name += "-" + std::to_string(repetition);
    const std::filesystem::path png = request.out / (name + ".png");
    zyvocr::base::fs::writeFileAtomically(
        png, std::string_view(reinterpret_cast<const char*>(shot.image.data()), shot.image.size()));
    std::printf("page %u width %u height %u solid %s png %s\n", shot.page_num, shot.width, shot.height,
                shot.is_solid_fill ? "true" : "false", png.c_str());
    for (const auto& rect : shot.rects) {
      std::printf("rect %s x %s y %s w %s h %s %s\n", rect.color.c_str(), number(rect.x).c_str(), number(rect.y).c_str(),
                  number(rect.width).c_str(), number(rect.height).c_str(), rect.is_line ? "line" : "box");
    }
  }
  return 0;
}

}  // namespace

int screenshot(int argc, char** argv) {
  const auto request = read(argc, argv);
  if (!request) return usage();
  return run(*request);
}

}  // namespace qprobe
