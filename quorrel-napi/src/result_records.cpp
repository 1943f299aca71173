/*
 * Converts native parse results, screenshots and complexity figures into the records that are
 * written as JavaScript objects. The conversion needs no JavaScript environment and so can run
 * inside a task; the writers returned here own the converted records and use the environment only
 * when called. Pages take one of two ways: converted together into the result, or one by one
 * through JsPageStream, with the result then given the finished array. Both ways use the same two
 * switches, for text metadata and word boxes, so a page looks the same by either.
 */
#include "quorrel-napi/src/result_records.h"

#include <utility>

namespace quorrel_napi {
namespace {

// `Out` appears in no parameter, so callers must name it; `Native` is deduced. Lvalue lists come
// here and keep their elements.
template <typename Out, typename Native>
std::vector<Out> each_from_native(const std::vector<Native>& natives) {
  std::vector<Out> records;
  records.reserve(natives.size());
  for (const Native& native : natives) records.push_back(Out::from_native(native));
  return records;
}

// Chosen for rvalue lists only, as the element type is deduced and not the whole parameter. Each
// element is moved into `from_native`, which spares a copy where that takes its argument by value.
template <typename Out, typename Native>
std::vector<Out> each_from_native(std::vector<Native>&& natives) {
  std::vector<Out> records;
  records.reserve(natives.size());
  for (Native& native : natives) records.push_back(Out::from_native(std::move(native)));
  return records;
}

// Keeps absent and empty apart: nullopt stays nullopt and its property is not written, while a
// present list of no elements becomes an empty array.
template <typename Out, typename Native>
std::optional<std::vector<Out>> each_from_native(const std::optional<std::vector<Native>>& natives) {
  if (!natives) return std::nullopt;
  return each_from_native<Out>(*natives);
}

}  // namespace

JsPageError JsPageError::from_native(const quorrel::types::PageError& error) {
  return {error.pageNum, error.message};
}

JsParsedPage JsParsedPage::from_native(const quorrel::types::ParsedPage& page, bool with_metadata, bool with_words) {
  JsParsedPage js;
  js.pageNum = page.pageNum;
  js.pageLabel = page.pageLabel;
  js.width = page.width;
  js.height = page.height;
  js.contentBounds = JsAnnotationRect::from_native(page.contentBounds);
  js.text = page.text;
  js.markdown = page.markdown;
  js.textItems.reserve(page.textItems.size());
  // A loop of its own because the items need the two switches, which each_from_native cannot pass
  // on.
  for (const quorrel::types::TextItem& item : page.textItems) {
    js.textItems.push_back(JsTextItem::from_native_for_output(item, with_metadata, with_words));
  }
  if (page.complexity) js.complexity = JsPageComplexityStats::from_native(*page.complexity);
  if (page.vectorGraphics) js.vectorGraphics = JsVectorGraphics::from_native(*page.vectorGraphics);
  js.annotations = each_from_native<JsDocumentAnnotation>(page.annotations);
  js.blocks = each_from_native<JsLayoutBlock>(page.blocks);
  js.formFields = each_from_native<JsFormField>(page.formFields);
  if (page.structureTree) js.structureTree = JsStructureTree::from_native(*page.structureTree);
  return js;
}

// Taken by value so that the caller decides the cost: screenshots_writer moves its screenshots in,
// while a parse result, being const, has each one copied once.
JsScreenshotResult JsScreenshotResult::from_native(quorrel::screenshots::ScreenshotResult screenshot) {
  JsScreenshotResult js;
  js.pageNum = screenshot.page_num;
  js.width = screenshot.width;
  js.height = screenshot.height;
  js.imageBuffer = JsBytes::of(std::move(screenshot.image));
  js.isSolidFill = screenshot.is_solid_fill;
  js.rects.reserve(screenshot.rects.size());
  for (quorrel::screenshots::ScreenshotRect& rect : screenshot.rects) {
    // Filled by position, so the order must follow the members of JsScreenshotRect. The four
    // numbers share a type there, and swapping two of them would still compile.
    js.rects.push_back({rect.x, rect.y, rect.width, rect.height, std::move(rect.color), rect.is_line});
  }
  return js;
}

namespace {

// Markdown output turns word boxes on even with emit_word_boxes off; with any other format the
// flag alone decides.
bool words_shown(const quorrel::config::QuorrelConfig& config) {
  return config.emit_word_boxes || config.output_format == quorrel::config::OutputFormat::Markdown;
}

// Everything of the result but its pages.
JsParseResult without_pages(const quorrel::parser::ParseResult& result) {
  // `pages` is left with no records and a null `written`; the caller fills in one or the other.
  JsParseResult js;
  js.totalPages = result.total_pages;
  js.pageErrors = each_from_native<JsPageError>(result.page_errors);
  js.text = result.text;
  js.images = each_from_native<JsExtractedImage>(result.images);
  js.screenshots = each_from_native<JsScreenshotResult>(result.screenshots);
  js.imageErrorCount = result.image_error_count;
  js.formType = result.form_type;
  js.creator = result.creator;
  js.producer = result.producer;
  if (result.doc_meta) js.docMeta = JsDocumentMetadata::from_native(*result.doc_meta);
  if (result.xfa_packets) js.xfaPackets = each_from_native<JsXfaPacket>(*result.xfa_packets);
  return js;
}

}  // namespace

// `post` is kept by reference, so it has to outlive the stream.
JsPageStream::JsPageStream(const quorrel::config::QuorrelConfig& config, const PostPart& post)
    : with_metadata_(config.extract_text_metadata), with_words_(words_shown(config)), post_(post) {}

quorrel::parser::Quorrel::PageSink JsPageStream::sink() {
  // Captures `this`: the sink must not be called after the stream is gone.
  return [this](quorrel::types::ParsedPage&& page) {
    JsParsedPage record;
    {
      // Moving the page into a local frees it at the end of this block, before the record is
      // posted. Left in the parameter, its contents would last as long as the caller's object.
      const quorrel::types::ParsedPage finished = std::move(page);
      record = JsParsedPage::from_native(finished, with_metadata_, with_words_);
    }
    // The closure owns the record and refers to nothing of the stream, so it can still run after
    // the stream has ended.
    post_([record = std::move(record)](napi_env env) {
      // Lives while this one page is written, as for each element of a ScopedList.
      const SharedValues shared;
      return Js<JsParsedPage>::write(env, record);
    });
  };
}

JsParseResult JsParseResult::from_native(const quorrel::parser::ParseResult& result,
                                         const quorrel::config::QuorrelConfig& config) {
  const bool with_metadata = config.extract_text_metadata;
  const bool with_words = words_shown(config);
  JsParseResult js = without_pages(result);
  js.pages.records.items.reserve(result.pages.size());
  for (const quorrel::types::ParsedPage& page : result.pages) {
    js.pages.records.items.push_back(JsParsedPage::from_native(page, with_metadata, with_words));
  }
  return js;
}

Writer parse_result_writer(const quorrel::parser::ParseResult& result, const quorrel::config::QuorrelConfig& config) {
  // Converted now, not when the writer runs, so `result` and `config` may be gone by then.
  return writer_of(JsParseResult::from_native(result, config));
}

PartsWriter parse_result_writer(const quorrel::parser::ParseResult& result) {
  // Mutable because the array is known only when the writer is called; its handle is stored just
  // for the write that follows.
  return [js = without_pages(result)](napi_env env, napi_value pages) mutable {
    // A non-null `written` makes Js<JsPages> return this array and pass over the empty records.
    js.pages.written = pages;
    return Js<JsParseResult>::write(env, js);
  };
}

Writer parse_batch_writer(std::uint32_t start_page, std::uint32_t end_page, const quorrel::parser::ParseResult& result,
                          const quorrel::config::QuorrelConfig& config) {
  // Both bounds count: a batch from 11 to 20 covers ten pages.
  return writer_of(JsParseBatch{start_page, end_page, JsParseResult::from_native(result, config)});
}

Writer screenshots_writer(std::vector<quorrel::screenshots::ScreenshotResult> screenshots) {
  // The std::move selects the rvalue overload; without it each PNG would be copied.
  return writer_of(each_from_native<JsScreenshotResult>(std::move(screenshots)));
}

Writer complexity_writer(const std::vector<quorrel::ocr_merge::PageComplexityStats>& stats) {
  return writer_of(each_from_native<JsPageComplexityStats>(stats));
}

napi_value write_parse_result(napi_env env, const quorrel::parser::ParseResult& result,
                              const quorrel::config::QuorrelConfig& config) {
  return Js<JsParseResult>::write(env, JsParseResult::from_native(result, config));
}

}  // namespace quorrel_napi
