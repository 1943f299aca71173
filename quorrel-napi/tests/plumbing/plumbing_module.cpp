// A test-only Node module over the add-on's plumbing (argument conversion, tasks, promises, errors),
// built with the tests and never installed. Exports:
//   echo(input, delayMs?, copy?)  a task that waits, then resolves with the bytes it holds as a
//                          Buffer, external unless `copy` (a path input as its string)
//   fail(text)             a task that fails with the library error `text`
//   fault(text?)           a task that throws a non-library exception (without text: a non-error)
//   Probe                  a class whose `hold(timeoutMs)` is a task holding its instance that
//                          waits until releaseHeld() (or the time-out)
//   hold(timeoutMs)        the same task without an instance
//   parts(count, failAt?, taskError?)  a task written in parts: resolves with the array of its
//                          parts 0 to count - 1, unless the part at failAt fails to be written or
//                          the task then fails with the library error taskError
//   releaseHeld()          lets every task that holds go
//   probesCollected()      how many Probe instances were finalised
//   tasksRun()             how many task bodies have run
//   readPageInputs(pages)  the native pages made from an array of page inputs, as plain objects:
//                          pageNum, width, height, textItems (every property, word boxes
//                          included), graphics (kind "rect" or "stroke" with that form's fields)
//                          and onlyTheseFields (every other field of the page empty)
// the result-record samples of result_samples.h and the parse seams of parse_seams.h.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "quorrel-napi/src/async_call.h"
#include "quorrel-napi/src/callback.h"
#include "quorrel-napi/src/input.h"
#include "quorrel-napi/src/page_input.h"
#include "quorrel-napi/src/quorrel_class.h"
#include "quorrel-napi/src/record.h"
#include "quorrel-napi/src/runtime.h"
#include "quorrel-napi/src/values.h"
#include "quorrel-napi/tests/plumbing/parse_seams.h"
#include "quorrel-napi/tests/plumbing/result_samples.h"
#include "quorrel/error/error.h"

namespace {

using namespace quorrel_napi;

std::atomic<std::uint32_t> g_tasksRun{0};
std::atomic<std::uint32_t> g_probesCollected{0};

// Tasks that hold wait for the release count to move past the one they saw at the call.
std::mutex g_holdMutex;
std::condition_variable g_holdReleased;
std::uint64_t g_releases = 0;

std::uint64_t releases_now() {
  std::lock_guard lock(g_holdMutex);
  return g_releases;
}

void hold_until_released(std::uint64_t seen, std::uint32_t timeout_ms) {
  std::unique_lock lock(g_holdMutex);
  g_holdReleased.wait_for(lock, std::chrono::milliseconds(timeout_ms), [seen] { return g_releases != seen; });
}

constexpr napi_type_tag kProbeTag = {0x51a0c3e5f7094b2dULL, 0x8e6f4d2b0a1c3e57ULL};

struct Probe {
  Probe() = default;
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() { ++g_probesCollected; }
};

std::uint32_t optional_delay(napi_env env, napi_value value) {
  return is_absent_argument(env, value) ? 0 : Js<std::uint32_t>::read(env, value);
}

napi_value echo(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 3);
  quorrel::types::PdfInput input = read_input(env, call.args[0]);
  const std::uint32_t delay = optional_delay(env, call.args[1]);
  const bool copy = !is_absent_argument(env, call.args[2]) && Js<bool>::read(env, call.args[2]);
  return start_task(env, nullptr, [input = std::move(input), delay, copy]() -> Writer {
    ++g_tasksRun;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (const auto* path = std::get_if<quorrel::types::PdfPath>(&input)) {
      return [text = path->path](napi_env e) { return Js<std::string>::write(e, text); };
    }
    const std::string& text = std::get<quorrel::types::PdfBytes>(input).bytes;
    return [bytes = std::vector<std::uint8_t>(text.begin(), text.end()), copy](napi_env e) mutable {
      return write_bytes(e, std::move(bytes), !copy);
    };
  });
}

napi_value fail(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  std::string text = Js<std::string>::read(env, call.args[0]);
  return start_task(env, nullptr, [text]() -> Writer {
    ++g_tasksRun;
    throw quorrel::error::QuorrelError(quorrel::error::QuorrelError::Kind::Message, text);
  });
}

napi_value fault(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  const bool has_text = !is_absent_argument(env, call.args[0]);
  std::string text = has_text ? Js<std::string>::read(env, call.args[0]) : std::string();
  return start_task(env, nullptr, [has_text, text]() -> Writer {
    ++g_tasksRun;
    if (has_text) throw std::logic_error(text);
    throw 42;
  });
}

// A task that posts `count` parts, the numbers 0 to count - 1 (the part at `failAt` failing to be
// written), then fails with the library error `taskError` when one is given, else resolves with the
// array its parts went into.
napi_value parts(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 3);
  const std::uint32_t count = Js<std::uint32_t>::read(env, call.args[0]);
  std::optional<std::uint32_t> fail_at;
  if (!is_absent_argument(env, call.args[1])) fail_at = Js<std::uint32_t>::read(env, call.args[1]);
  std::optional<std::string> task_error;
  if (!is_absent_argument(env, call.args[2])) task_error = Js<std::string>::read(env, call.args[2]);
  return start_task_with_parts(env, nullptr, [count, fail_at, task_error](const PostPart& post) -> PartsWriter {
    ++g_tasksRun;
    for (std::uint32_t index = 0; index < count; ++index) {
      post([index, fail_at](napi_env e) {
        if (fail_at == index) throw generic_failure("part " + std::to_string(index) + " cannot be written");
        return Js<std::uint32_t>::write(e, index);
      });
    }
    if (task_error) throw quorrel::error::QuorrelError(quorrel::error::QuorrelError::Kind::Message, *task_error);
    return [](napi_env, napi_value written) { return written; };
  });
}

napi_value probe_construct(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 0);
  wrap_instance(env, call.self, kProbeTag, std::make_shared<Probe>());
  return call.self;
}

napi_value probe_hold(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  std::shared_ptr<Probe> probe = unwrap_instance<Probe>(env, call.self, kProbeTag, "Probe");
  const std::uint32_t timeout = optional_delay(env, call.args[0]);
  const std::uint64_t seen = releases_now();
  return start_task(env, call.self, [probe, timeout, seen]() -> Writer {
    ++g_tasksRun;
    hold_until_released(seen, timeout);
    return [](napi_env e) { return undefined_value(e); };
  });
}

napi_value hold(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  const std::uint32_t timeout = optional_delay(env, call.args[0]);
  const std::uint64_t seen = releases_now();
  return start_task(env, nullptr, [timeout, seen]() -> Writer {
    ++g_tasksRun;
    hold_until_released(seen, timeout);
    return [](napi_env e) { return undefined_value(e); };
  });
}

napi_value release_held(napi_env env, napi_callback_info) {
  {
    std::lock_guard lock(g_holdMutex);
    ++g_releases;
  }
  g_holdReleased.notify_all();
  return undefined_value(env);
}

napi_value probes_collected(napi_env env, napi_callback_info) {
  return Js<std::uint32_t>::write(env, g_probesCollected.load());
}

napi_value tasks_run(napi_env env, napi_callback_info) { return Js<std::uint32_t>::write(env, g_tasksRun.load()); }

// ---- Page inputs: what reading them makes of each page ----

// A graphic primitive of either form: a rect has x, y, width, height; a stroke x1, y1, x2, y2 and
// lineWidth; both their colours when present.
struct GraphicSummary {
  std::string kind;
  std::optional<double> x, y, width, height, x1, y1, x2, y2, lineWidth;
  std::optional<std::string> fillColor, strokeColor;
};

struct PageSummary {
  std::uint32_t pageNum = 0;
  double width = 0;
  double height = 0;
  std::vector<JsTextItem> textItems;
  std::vector<GraphicSummary> graphics;
  bool onlyTheseFields = false;
};

}  // namespace

namespace quorrel_napi {

template <>
struct Record<GraphicSummary> {
  static constexpr const char* name = "GraphicSummary";
  static constexpr auto fields = std::make_tuple(
      field("kind", &GraphicSummary::kind), field("x", &GraphicSummary::x), field("y", &GraphicSummary::y),
      field("width", &GraphicSummary::width), field("height", &GraphicSummary::height),
      field("x1", &GraphicSummary::x1), field("y1", &GraphicSummary::y1), field("x2", &GraphicSummary::x2),
      field("y2", &GraphicSummary::y2), field("lineWidth", &GraphicSummary::lineWidth),
      field("fillColor", &GraphicSummary::fillColor), field("strokeColor", &GraphicSummary::strokeColor));
};

template <>
struct Record<PageSummary> {
  static constexpr const char* name = "PageSummary";
  static constexpr auto fields = std::make_tuple(
      field("pageNum", &PageSummary::pageNum), field("width", &PageSummary::width),
      field("height", &PageSummary::height), field("textItems", &PageSummary::textItems),
      field("graphics", &PageSummary::graphics), field("onlyTheseFields", &PageSummary::onlyTheseFields));
};

}  // namespace quorrel_napi

namespace {

GraphicSummary summarise(const quorrel::types::GraphicPrimitive& primitive) {
  GraphicSummary summary;
  if (const auto* rect = std::get_if<quorrel::types::RectPrimitive>(&primitive)) {
    summary.kind = "rect";
    summary.x = rect->x;
    summary.y = rect->y;
    summary.width = rect->width;
    summary.height = rect->height;
    summary.fillColor = rect->fillColor;
    summary.strokeColor = rect->strokeColor;
  } else {
    const auto& stroke = std::get<quorrel::types::StrokePrimitive>(primitive);
    summary.kind = "stroke";
    summary.x1 = stroke.x1;
    summary.y1 = stroke.y1;
    summary.x2 = stroke.x2;
    summary.y2 = stroke.y2;
    summary.lineWidth = stroke.lineWidth;
    summary.strokeColor = stroke.strokeColor;
  }
  return summary;
}

PageSummary summarise(const quorrel::types::Page& page) {
  PageSummary summary;
  summary.pageNum = page.pageNum;
  summary.width = page.width;
  summary.height = page.height;
  for (const quorrel::types::TextItem& item : page.textItems) {
    summary.textItems.push_back(JsTextItem::from_native_with_words(item, true));
  }
  for (const quorrel::types::GraphicPrimitive& primitive : page.graphics) summary.graphics.push_back(summarise(primitive));
  summary.onlyTheseFields = page.structNodes.empty() && page.imageRefs.empty() && !page.pageLabel &&
                            !page.vectorGraphics && !page.annotations && !page.formFields && !page.structureTree &&
                            !page.ocrSkew && !page.contentBounds;
  return summary;
}

napi_value read_page_inputs_export(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  std::vector<PageSummary> pages;
  for (const quorrel::types::Page& page : read_page_inputs(env, call.args[0])) pages.push_back(summarise(page));
  return Js<std::vector<PageSummary>>::write(env, pages);
}

// ---- end of page inputs ----

void export_function(napi_env env, napi_value exports, const char* name, napi_callback function) {
  napi_value value = nullptr;
  check(env, napi_create_function(env, name, NAPI_AUTO_LENGTH, function, nullptr, &value));
  check(env, napi_set_named_property(env, exports, name, value));
}

}  // namespace

NAPI_MODULE_INIT() {
  return guarded(env, [&] {
    runtime::attach(env);
    export_function(env, exports, "echo", callback<echo>);
    export_function(env, exports, "fail", callback<fail>);
    export_function(env, exports, "fault", callback<fault>);
    export_function(env, exports, "hold", callback<hold>);
    export_function(env, exports, "parts", callback<parts>);
    export_function(env, exports, "releaseHeld", callback<release_held>);
    export_function(env, exports, "probesCollected", callback<probes_collected>);
    export_function(env, exports, "tasksRun", callback<tasks_run>);
    // Page inputs.
    export_function(env, exports, "readPageInputs", callback<read_page_inputs_export>);
    napi_value probe = define_class(env, "Probe", callback<probe_construct>, {{"hold", callback<probe_hold>}});
    check(env, napi_set_named_property(env, exports, "Probe", probe));
    // Result records.
    for (const testing::PlumbingExport& sample : testing::result_sample_exports()) {
      export_function(env, exports, sample.name, sample.function);
    }
    // The parsing members with their seams.
    check(env, napi_set_named_property(env, exports, "Quorrel", define_quorrel_class(env)));
    for (const testing::PlumbingExport& seam : testing::parse_seam_exports()) {
      export_function(env, exports, seam.name, seam.function);
    }
    return exports;
  });
}
