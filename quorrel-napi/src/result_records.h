// What parse, parsePages, nextBatch, screenshot and isComplex hand to JavaScript: the parse result
// with its pages and page errors, the batch, the screenshots with their rectangles and the
// complexity records. A task converts the native result inside the task (`from_native`, which copies
// and leaves the native record alone, except screenshots_writer, which takes the screenshots and
// moves their PNGs) and returns a writer that makes the JavaScript objects once,
// on the JavaScript thread:
//
//   return parse_result_writer(result, config);                 // parse
//   return parse_result_writer(result);                         // parse, its pages written as they came
//   return parse_batch_writer(start, end, result, config);      // nextBatch with a batch
//   return screenshots_writer(std::move(shots));                // screenshot
//   return complexity_writer(stats);                            // isComplex
//   return write_parse_result(env, result, config);             // parsePages, on the JS thread
//
// `config` is the copy held by the instance or session that made the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "quorrel-napi/src/async_call.h"
#include "quorrel-napi/src/layout_records.h"
#include "quorrel-napi/src/page_detail_records.h"
#include "quorrel-napi/src/record.h"
#include "quorrel-napi/src/text_item.h"
#include "quorrel/config/quorrel_config.h"
#include "quorrel/ocr_merge/page_complexity.h"
#include "quorrel/parser/parse_result.h"
#include "quorrel/parser/quorrel.h"
#include "quorrel/screenshots/screenshots.h"
#include "quorrel/types/page.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel_napi {

// A list whose elements are written each in a handle scope of its own, so that writing a long
// document holds the handles of one page at a time, each sharing its repeated short texts.
template <typename T>
struct ScopedList {
  std::vector<T> items;
};

template <typename T>
struct Js<ScopedList<T>> {
  static napi_value write(napi_env env, const ScopedList<T>& list) {
    napi_value array = nullptr;
    check(env, napi_create_array_with_length(env, list.items.size(), &array));
    for (std::size_t index = 0; index < list.items.size(); ++index) {
      napi_handle_scope scope = nullptr;
      check(env, napi_open_handle_scope(env, &scope));
      try {
        const SharedValues shared;
        check(env, napi_set_element(env, array, static_cast<std::uint32_t>(index), Js<T>::write(env, list.items[index])));
      } catch (...) {
        napi_close_handle_scope(env, scope);
        throw;
      }
      check(env, napi_close_handle_scope(env, scope));
    }
    return array;
  }
};

struct JsPageError {
  std::uint32_t pageNum = 0;
  std::string message;

  static JsPageError from_native(const quorrel::types::PageError& error);
};

struct JsParsedPage {
  std::uint32_t pageNum = 0;
  std::optional<std::string> pageLabel;
  double width = 0;
  double height = 0;
  std::optional<JsAnnotationRect> contentBounds;
  std::string text;
  std::string markdown;
  std::vector<JsTextItem> textItems;
  std::optional<JsPageComplexityStats> complexity;
  std::optional<JsVectorGraphics> vectorGraphics;
  std::optional<std::vector<JsDocumentAnnotation>> annotations;
  std::optional<std::vector<JsLayoutBlock>> blocks;
  std::optional<std::vector<JsFormField>> formFields;
  std::optional<JsStructureTree> structureTree;

  // Text items through JsTextItem::from_native_for_output with the two switches.
  static JsParsedPage from_native(const quorrel::types::ParsedPage& page, bool with_metadata, bool with_words);
};

struct JsScreenshotRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::string color;
  bool isLine = false;
};

struct JsScreenshotResult {
  std::uint32_t pageNum = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  JsBytes imageBuffer;  // the PNG, moved out of the native record or copied once
  bool isSolidFill = false;
  std::vector<JsScreenshotRect> rects;

  static JsScreenshotResult from_native(quorrel::screenshots::ScreenshotResult screenshot);
};

// The pages of a result: records written with it, or the array they were written into already,
// one by one as the parse finished them (JsPageStream).
struct JsPages {
  ScopedList<JsParsedPage> records;
  napi_value written = nullptr;
};

template <>
struct Js<JsPages> {
  static napi_value write(napi_env env, const JsPages& pages) {
    return pages.written != nullptr ? pages.written : Js<ScopedList<JsParsedPage>>::write(env, pages.records);
  }
};

struct JsParseResult {
  std::uint32_t totalPages = 0;
  JsPages pages;
  std::vector<JsPageError> pageErrors;
  std::string text;
  std::vector<JsExtractedImage> images;
  std::vector<JsScreenshotResult> screenshots;
  std::uint32_t imageErrorCount = 0;
  std::optional<std::int32_t> formType;
  std::optional<std::string> creator;
  std::optional<std::string> producer;
  std::optional<JsDocumentMetadata> docMeta;
  std::optional<std::vector<JsXfaPacket>> xfaPackets;

  // Pages with the configuration's text metadata switch, and word boxes when emit_word_boxes is
  // on or the output is Markdown.
  static JsParseResult from_native(const quorrel::parser::ParseResult& result,
                                   const quorrel::config::QuorrelConfig& config);
};

// The pages of one parse handed to JavaScript one by one as the parse finishes them (its page
// sink): each page is converted on the parse's thread (with the configuration's switches), the
// native page let go of at once, and its record posted to be written on the JavaScript thread and
// let go of there, so that neither the native pages nor their records pile up until the parse ends.
// Lives as long as the parse that feeds it.
class JsPageStream {
 public:
  JsPageStream(const quorrel::config::QuorrelConfig& config, const PostPart& post);

  quorrel::parser::Quorrel::PageSink sink();

 private:
  bool with_metadata_ = false;
  bool with_words_ = false;
  const PostPart& post_;
};

struct JsParseBatch {
  std::uint32_t startPage = 0;
  std::uint32_t endPage = 0;  // included
  JsParseResult result;
};

// The writer of a value converted already: it writes `value` on the JavaScript thread.
template <typename T>
Writer writer_of(T value) {
  return [value = std::move(value)](napi_env env) { return Js<T>::write(env, value); };
}

Writer parse_result_writer(const quorrel::parser::ParseResult& result, const quorrel::config::QuorrelConfig& config);
// For a parse whose pages went to a JsPageStream: the result with the array they were written into.
PartsWriter parse_result_writer(const quorrel::parser::ParseResult& result);
Writer parse_batch_writer(std::uint32_t start_page, std::uint32_t end_page, const quorrel::parser::ParseResult& result,
                          const quorrel::config::QuorrelConfig& config);
Writer screenshots_writer(std::vector<quorrel::screenshots::ScreenshotResult> screenshots);
Writer complexity_writer(const std::vector<quorrel::ocr_merge::PageComplexityStats>& stats);
// Converts and writes at once, for the synchronous members.
napi_value write_parse_result(napi_env env, const quorrel::parser::ParseResult& result,
                              const quorrel::config::QuorrelConfig& config);

template <>
struct Record<JsPageError> {
  static constexpr const char* name = "JsPageError";
  static constexpr auto fields =
      std::make_tuple(field("pageNum", &JsPageError::pageNum), field("message", &JsPageError::message));
};

template <>
struct Record<JsParsedPage> {
  static constexpr const char* name = "JsParsedPage";
  static constexpr auto fields = std::make_tuple(
      field("pageNum", &JsParsedPage::pageNum),
      field("pageLabel", &JsParsedPage::pageLabel),
      field("width", &JsParsedPage::width),
      field("height", &JsParsedPage::height),
      field("contentBounds", &JsParsedPage::contentBounds),
      field("text", &JsParsedPage::text),
      field("markdown", &JsParsedPage::markdown),
      field("textItems", &JsParsedPage::textItems),
      field("complexity", &JsParsedPage::complexity),
      field("vectorGraphics", &JsParsedPage::vectorGraphics),
      field("annotations", &JsParsedPage::annotations),
      field("blocks", &JsParsedPage::blocks),
      field("formFields", &JsParsedPage::formFields),
      field("structureTree", &JsParsedPage::structureTree));
};

template <>
struct Record<JsScreenshotRect> {
  static constexpr const char* name = "JsScreenshotRect";
  static constexpr auto fields = std::make_tuple(
      field("x", &JsScreenshotRect::x),
      field("y", &JsScreenshotRect::y),
      field("width", &JsScreenshotRect::width),
      field("height", &JsScreenshotRect::height),
      field("color", &JsScreenshotRect::color),
      field("isLine", &JsScreenshotRect::isLine));
};

template <>
struct Record<JsScreenshotResult> {
  static constexpr const char* name = "JsScreenshotResult";
  static constexpr auto fields = std::make_tuple(
      field("pageNum", &JsScreenshotResult::pageNum),
      field("width", &JsScreenshotResult::width),
      field("height", &JsScreenshotResult::height),
      field("imageBuffer", &JsScreenshotResult::imageBuffer),
      field("isSolidFill", &JsScreenshotResult::isSolidFill),
      field("rects", &JsScreenshotResult::rects));
};

template <>
struct Record<JsParseResult> {
  static constexpr const char* name = "JsParseResult";
  static constexpr auto fields = std::make_tuple(
      field("totalPages", &JsParseResult::totalPages),
      field("pages", &JsParseResult::pages),
      field("pageErrors", &JsParseResult::pageErrors),
      field("text", &JsParseResult::text),
      field("images", &JsParseResult::images),
      field("screenshots", &JsParseResult::screenshots),
      field("imageErrorCount", &JsParseResult::imageErrorCount),
      field("formType", &JsParseResult::formType),
      field("creator", &JsParseResult::creator),
      field("producer", &JsParseResult::producer),
      field("docMeta", &JsParseResult::docMeta),
      field("xfaPackets", &JsParseResult::xfaPackets));
};

template <>
struct Record<JsParseBatch> {
  static constexpr const char* name = "JsParseBatch";
  static constexpr auto fields = std::make_tuple(
      field("startPage", &JsParseBatch::startPage),
      field("endPage", &JsParseBatch::endPage),
      field("result", &JsParseBatch::result));
};

}  // namespace quorrel_napi
