/*
 * Turns the command line into a parser configuration, runs the parser once and prints the result
 * page by page, followed by the results that belong to the whole document. Recognition outcomes
 * are not read from the parse result: an observer turns them into text while the parse runs, and
 * the page loop looks them up by page number afterwards. Arguments that are refused end with 2
 * before any input is read.
 */
#include "quorrel/tools/qprobe_parse.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "base/fs/files.h"
#include "base/trace/format.h"
#include "quorrel/parser/quorrel.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/tools/qprobe_records.h"
#include "quorrel/tools/qprobe_settings.h"
#include "quorrel/tools/qprobe_triage.h"
#include "quorrel/config/quorrel_config.h"
#include "quorrel/error/error.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

int usage() {
  std::fputs("usage: qprobe parse <file | -> [--ocr] [--workers N] [--dpi D] [--lang L] [--tessdata DIR | "
             "--ocr-server URL [--header NAME:VALUE]... [--hedge MS,...]] [--set NAME=VALUE]...\n",
             stderr);
  return 2;
}

struct Request {
  std::string file;  // "-": the document's bytes on standard input
  quorrel::config::QuorrelConfig config;
};

// Builds the request from defaults that are set before the loop, so an option that writes the same
// setting later wins. `--ocr` stands alone; the other options take the next argument as their
// value, and a missing value refuses the whole command line.
std::optional<Request> read(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  Request request;
  request.file = argv[2];
  request.config.ocr_enabled = false;
  // The triage reasons printed for every page.
  request.config.include_complexity = true;
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--ocr") {
      request.config.ocr_enabled = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    bool usable = true;
    if (option == "--workers") {
      // The short options are rewritten as settings, so `--workers 4` is handled exactly like
      // `--set num_workers=4`.
      usable = applySetting("num_workers=" + value, request.config);
    } else if (option == "--dpi") {
      usable = applySetting("dpi=" + value, request.config);
    } else if (option == "--set") {
      usable = applySetting(value, request.config);
    } else {
      const std::optional<bool> engineOption = readOcrEngineOption(option, value, request.config);
      // An empty result and a false one are both refusals here.
      usable = engineOption && *engineOption;
    }
    if (!usable) return std::nullopt;
  }
  if (!ocrEngineOptionsAgree(request.config)) return std::nullopt;
  return request;
}

// What recognition gave one page, kept for printing after the merge has taken the outcomes.
std::string recognised(const quorrel::ocr_merge::PageOcrOutcome& outcome) {
  std::string line = "ocr dpi " + number(outcome.dpi);
  if (outcome.error) return line + " failed: " + *outcome.error;
  line += " words " + std::to_string(outcome.results.size());
  if (outcome.supplementary) line += " supplementary";
  if (outcome.invisible_text_layer) line += " invisibleTextLayer";
  return line;
}

quorrel::types::PdfInput inputOf(const std::string& file) {
  if (file != "-") return quorrel::types::PdfPath{file};
  std::string bytes;
  // What was read before an error or the end stays; the parse then judges the bytes.
  (void)zyvocr::base::fs::readAll(STDIN_FILENO, bytes, std::numeric_limits<std::size_t>::max());
  return quorrel::types::PdfBytes{std::move(bytes)};
}

// Each line of `text` after "| ", so that no line of it reads as one of the records around it.
void printMarked(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) std::printf("| %s\n", line.c_str());
}

int run(const Request& request) {
  // The worker count is checked before the parser is built from the same configuration.
  quorrel::config::check_num_workers(request.config.num_workers);
  quorrel::parser::Quorrel parser(request.config);
  std::map<std::uint64_t, std::string> ocr;
  // The observer has to be in place before the parse starts. A second outcome for the same page
  // replaces the first one's line.
  parser.set_ocr_observer([&ocr](std::span<const quorrel::ocr_merge::PageOcrOutcome> outcomes) {
    for (const auto& outcome : outcomes) ocr[outcome.page_number] = recognised(outcome);
  });
  const quorrel::parser::ParseResult result = parser.parse(inputOf(request.file));
  const bool markdown = request.config.output_format == quorrel::config::OutputFormat::Markdown;

  for (const quorrel::types::ParsedPage& page : result.pages) {
    const std::string triage = page.complexity ? reasons(*page.complexity) : "unknown";
    std::printf("page %u width %s height %s reasons %s\n", page.pageNum, number(page.width).c_str(),
                number(page.height).c_str(), triage.c_str());
    // A page that recognition did not report gets no OCR line, which tells it apart from a page
    // with zero words.
    if (const auto found = ocr.find(page.pageNum); found != ocr.end()) std::printf("%s\n", found->second.c_str());
    printLayoutComplexity(page);
    std::printf("%zu text items\n", page.textItems.size());
    // The two flags leave out the character codes and the word boxes.
    for (const auto& item : page.textItems) printTextItem(item, false, false);
    std::printf("grid text\n");
    printMarked(page.text);
    if (page.blocks) {
      std::printf("%zu blocks\n", page.blocks->size());
      for (const auto& block : *page.blocks) printLayoutBlock(block);
    }
    if (markdown) {
      std::printf("markdown\n");
      printMarked(page.markdown);
    }
  }
  // Page errors are part of the report and do not change the exit status, which stays 0.
  for (const auto& error : result.page_errors) std::printf("page error %u: %s\n", error.pageNum, error.message.c_str());
  for (const auto& image : result.images) {
    std::printf("image %s", image.name.c_str());
    if (image.duplicateOf) std::printf(" duplicate of %s", image.duplicateOf->c_str());
    std::printf(" path %s\n", shown(image.path).c_str());
  }
  if (markdown) {
    std::printf("document markdown\n");
    printMarked(result.text);
  }
  return 0;
}

}  // namespace

int parse(int argc, char** argv) {
  const auto request = read(argc, argv);
  if (!request) return usage();
  return run(*request);
}

}  // namespace qprobe
