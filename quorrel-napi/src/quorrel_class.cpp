/*
 * Connects the JavaScript class `Quorrel` with the native parser. The constructor turns an
 * optional configuration object into a parser wrapped in `this`, and the other callbacks get it
 * back by unwrapping. Those that start a task read their JavaScript arguments first and capture
 * plain native values, so the work itself needs no JavaScript handle; it returns a writer that
 * makes the result objects afterwards. `parse` also hands its pages over while it runs, so its
 * last writer carries only the rest of the result.
 */
#include "quorrel-napi/src/quorrel_class.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "quorrel-napi/src/async_call.h"
#include "quorrel-napi/src/callback.h"
#include "quorrel-napi/src/config_record.h"
#include "quorrel-napi/src/document_tasks.h"
#include "quorrel-napi/src/input.h"
#include "quorrel-napi/src/page_input.h"
#include "quorrel-napi/src/parse_session.h"
#include "quorrel-napi/src/result_records.h"
#include "quorrel-napi/src/values.h"

namespace quorrel_napi {
namespace {

// Wrapping in `construct` and unwrapping in `unwrap_quorrel` must name this same tag: it tells
// these objects from ones that wrap another native type.
constexpr napi_type_tag kQuorrelTag = {0x7b1f3c9a4d2e4f01ULL, 0x9c3a5e7f1b2d4c60ULL};

std::shared_ptr<Quorrel> this_quorrel(napi_env env, const CallInfo& call) { return unwrap_quorrel(env, call.self); }

napi_value construct(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  // Node-API gives a null `new_target` for a plain call, where `self` is no fresh instance to
  // wrap.
  if (call.new_target == nullptr) throw generic_failure("Class constructor Quorrel cannot be invoked without 'new'");
  // The whole object is read and checked before any parser is made.
  quorrel::config::QuorrelConfig configuration;
  // Without an argument the default-constructed configuration stands.
  if (!is_absent_argument(env, call.args[0])) {
    configuration = Js<JsQuorrelConfig>::read(env, call.args[0]).to_native();
  }
  // Held by shared_ptr because tasks take a share of their own: the parser then outlives the
  // JavaScript object if that is collected during the work.
  wrap_instance(env, call.self, kQuorrelTag, std::make_shared<Quorrel>(std::move(configuration)));
  return call.self;
}

napi_value get_config(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 0);
  const std::shared_ptr<Quorrel> instance = this_quorrel(env, call);
  return Js<JsQuorrelConfig>::write(env, JsQuorrelConfig::from_native(instance->parser.config()));
}

napi_value parse(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  std::shared_ptr<Quorrel> instance = this_quorrel(env, call);
  // Read before the task starts, since the argument's handle is valid only during this call. A
  // failure here leaves the callback before any task exists.
  quorrel::types::PdfInput input = read_input(env, call.args[0]);
  return start_task_with_parts(env, call.self,
                               [instance = std::move(instance), input = std::move(input)](const PostPart& post) mutable
                               -> PartsWriter {
                                 // Must stay alive until parse_document returns: the sink points
                                 // to this object, which in turn refers to `post`.
                                 JsPageStream pages(instance->parser.config(), post);
                                 const quorrel::parser::ParseResult result =
                                     parse_document(instance->parser, std::move(input), pages.sink());
                                 // The overload without a configuration copies everything but the
                                 // pages, so the writer needs neither `result` nor `pages` once
                                 // this lambda ends.
                                 return parse_result_writer(result);
                               });
}

napi_value is_complex(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  std::shared_ptr<Quorrel> instance = this_quorrel(env, call);
  quorrel::types::PdfInput input = read_input(env, call.args[0]);
  return start_task(env, call.self, [instance = std::move(instance), input = std::move(input)]() mutable -> Writer {
    // The records are copied out of the measured list within this statement, so the writer keeps
    // nothing of it.
    return complexity_writer(measure_complexity(instance->parser, std::move(input)));
  });
}

napi_value screenshot(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 2);
  std::shared_ptr<Quorrel> instance = this_quorrel(env, call);
  quorrel::types::PdfInput input = read_input(env, call.args[0]);
  // An omitted list stays nullopt, distinct from an empty array, which arrives as a list with no
  // pages.
  std::optional<std::vector<std::uint32_t>> pages;
  if (!is_absent_argument(env, call.args[1])) pages = Js<std::vector<std::uint32_t>>::read(env, call.args[1]);
  return start_task(env, call.self,
                    [instance = std::move(instance), input = std::move(input), pages = std::move(pages)]() mutable
                    -> Writer { return screenshots_writer(take_screenshots(instance->parser, std::move(input), pages)); });
}

napi_value open_batch_session(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 2);
  std::shared_ptr<Quorrel> instance = this_quorrel(env, call);
  quorrel::types::PdfInput input = read_input(env, call.args[0]);
  std::optional<std::uint32_t> batch_size;
  if (!is_absent_argument(env, call.args[1])) batch_size = Js<std::uint32_t>::read(env, call.args[1]);
  // The document is opened inside the task, so a failure to open it comes from the task and not
  // from the call. An omitted batch size becomes kDefaultBatchSize there.
  return start_task(env, call.self, [instance, input = std::move(input), batch_size]() mutable -> Writer {
    auto session = std::make_shared<ParseSession>(
        instance->parser.config(),
        quorrel::parser::ParseSession::open(instance->parser, std::move(input),
                                            batch_size.value_or(quorrel::parser::ParseSession::kDefaultBatchSize)));
    // Comes after opening because the page count is known only from the opened session.
    note_session_page_limit(instance->parser.config(), session->total_pages);
    // Unsettled (its environment gone) or failing to be made, the session is dropped with its
    // folders.
    return [session = std::move(session)](napi_env js) { return new_parse_session(js, session); };
  });
}

napi_value parse_pages(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  std::shared_ptr<Quorrel> instance = this_quorrel(env, call);
  std::vector<quorrel::types::Page> pages = read_page_inputs(env, call.args[0]);
  // Layout only: no PDFium, no OCR, no file; nothing past the argument conversion fails.
  const quorrel::parser::ParseResult result = instance->parser.parse_from_pages(std::move(pages), {});
  // No task and no page stream here: the whole result, pages included, is converted and written
  // before the call returns.
  return write_parse_result(env, result, instance->parser.config());
}

}  // namespace

std::shared_ptr<Quorrel> unwrap_quorrel(napi_env env, napi_value object) {
  return unwrap_instance<Quorrel>(env, object, kQuorrelTag, "Quorrel");
}

napi_value define_quorrel_class(napi_env env) {
  // `config` leaves the method slot null and fills the getter slot, which makes it an accessor;
  // the other entries are methods.
  return define_class(env, "Quorrel", callback<construct>,
                      {{"config", nullptr, callback<get_config>},
                       {"isComplex", callback<is_complex>},
                       {"openBatchSession", callback<open_batch_session>},
                       {"parse", callback<parse>},
                       {"parsePages", callback<parse_pages>},
                       {"screenshot", callback<screenshot>}});
}

}  // namespace quorrel_napi
