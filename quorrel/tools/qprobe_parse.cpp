#include "quorrel/tools/qprobe_parse.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/trace/format.h"
#include "pdfium/pdfium.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/tools/qprobe_records.h"
#include "quorrel/tools/qprobe_triage.h"
#include "quorrel/config/quorrel_config.h"
#include "quorrel/error/error.h"
#include "quorrel/extract/driver.h"
#include "quorrel/ocr/engine_choice.h"
#include "quorrel/parser/ocr_render_options.h"
#include "quorrel/stages/merge_ocr.h"
#include "quorrel/stages/ocr_window.h"
#include "quorrel/stages/page_complexity.h"
#include "quorrel/stages/project.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

// As many pages as a parse reads at most.
constexpr std::uint64_t kPageLimit = 1000;

int usage() {
  std::fputs("usage: qprobe parse <file> [--ocr] [--workers N] [--dpi D] [--lang L] [--tessdata DIR | "
             "--ocr-server URL [--header NAME:VALUE]... [--hedge MS,...]]\n",
             stderr);
  return 2;
}

struct Request {
  std::string file;
  quorrel::config::QuorrelConfig config;
};

template <typename T>
std::optional<T> wholeNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Request> read(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  Request request;
  request.file = argv[2];
  request.config.ocr_enabled = false;
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--ocr") {
      request.config.ocr_enabled = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (option == "--workers") {
      const auto workers = wholeNumber<std::size_t>(value);
      if (!workers) return std::nullopt;
      request.config.num_workers = *workers;
    } else if (option == "--dpi") {
      const auto dpi = wholeNumber<float>(value);
      if (!dpi || !std::isfinite(*dpi) || *dpi <= 0) return std::nullopt;
      request.config.dpi = *dpi;
    } else {
      const std::optional<bool> engineOption = readOcrEngineOption(option, value, request.config);
      if (!engineOption || !*engineOption) return std::nullopt;
    }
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

int run(const Request& request) {
  quorrel::config::check_num_workers(request.config.num_workers);
  const auto resolver = fontDbResolverFromEnvironment();
  const std::shared_ptr<const quorrel::ocr::OcrEngine> engine = quorrel::ocr::choose_ocr_engine(request.config);
  quorrel::extract::ExtractedPages extracted;
  std::map<std::uint32_t, std::string> triage;
  {
    const auto library = quorrel::pdfium::Library::init();
    const quorrel::pdfium::Document document = library.load_document(request.file);
    extracted = quorrel::extract::extract_pages_and_images(document, std::nullopt, kPageLimit, false, resolver.get(),
                                                           {});
    for (const quorrel::types::Page& page : extracted.pages) {
      triage[page.pageNum] = reasons(quorrel::stages::page_complexity(document, page));
    }
  }  // the lock is free while recognitions run

  std::map<std::uint64_t, std::string> ocr;
  if (engine) {
    const quorrel::ocr_merge::OcrRenderOptions options =
        quorrel::parser::ocr_render_options(request.config, engine->prefers_grayscale(), extracted);
    quorrel::stages::OcrWindow window(engine, request.config.ocr_language, request.config.num_workers);
    const std::string& file = request.file;
    quorrel::stages::run_ocr_window(window, extracted.pages, options, [&file](const quorrel::pdfium::Library& library) {
          try {
            return library.load_document(file);
          } catch (const quorrel::pdfium::PdfiumError& e) {
            throw quorrel::error::QuorrelError(e);
          }
    });
    std::vector<quorrel::ocr_merge::PageOcrOutcome> outcomes = window.finish();
    for (const auto& outcome : outcomes) ocr[outcome.page_number] = recognised(outcome);
    quorrel::stages::merge_ocr(extracted.pages, std::move(outcomes), request.config.ocr_failure_fatal, false,
                               extracted.page_errors);
  }

  const std::vector<quorrel::types::ParsedPage> parsed = quorrel::stages::project(std::move(extracted.pages));
  for (const quorrel::types::ParsedPage& page : parsed) {
    std::printf("page %u width %s height %s reasons %s\n", page.pageNum, number(page.width).c_str(),
                number(page.height).c_str(), triage[page.pageNum].c_str());
    if (const auto found = ocr.find(page.pageNum); found != ocr.end()) std::printf("%s\n", found->second.c_str());
    printLayoutComplexity(page);
    std::printf("%zu text items\n", page.textItems.size());
    for (const auto& item : page.textItems) printTextItem(item, false, false);
    std::printf("grid text\n");
    // Each line marked, so that a grid line never reads as one of these records.
    std::istringstream grid(page.text);
    for (std::string line; std::getline(grid, line);) std::printf("| %s\n", line.c_str());
  }
  for (const auto& error : extracted.page_errors) std::printf("page error %u: %s\n", error.pageNum, error.message.c_str());
  return 0;
}

}  // namespace

int parse(int argc, char** argv) {
  const auto request = read(argc, argv);
  if (!request) return usage();
  return run(*request);
}

}  // namespace qprobe
