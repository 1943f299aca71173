// Exports:
//   Quorrel                        the add-on's class, as this module's copy
//   failComplexityOn(quorrel, n)   complexity of page n of that instance fails with the library
//                                  error "complexity probe failed on page n"; other pages as usual
//   traceLock(on)                  starts (clearing it) or stops the lock trace
//   lockTrace()                    the trace: [thread, held] pairs in the order they happened,
//                                  `thread` a small number per thread, `held` true when the lock was
//                                  taken and false just before it was let go
//   searchPdfiumAt(paths)          PDFium, not yet loaded, is looked for at exactly these files from
//                                  now on (in place of the usual places)
#include "quorrel-napi/tests/plumbing/parse_seams.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "pdfium/library.h"
#include "pdfium/sys/dynamic.h"
#include "quorrel-napi/src/callback.h"
#include "quorrel-napi/src/quorrel_class.h"
#include "quorrel-napi/src/values.h"
#include "quorrel/error/error.h"
#include "quorrel/stages/page_complexity.h"

namespace quorrel_napi::testing {
namespace {

struct LockEvent {
  std::uint32_t thread = 0;
  bool held = false;
};

std::mutex g_traceMutex;
std::vector<LockEvent> g_trace;
std::map<std::thread::id, std::uint32_t> g_threads;

void record_lock(bool held) {
  std::lock_guard lock(g_traceMutex);
  const auto [entry, added] = g_threads.try_emplace(std::this_thread::get_id(), g_threads.size());
  g_trace.push_back({entry->second, held});
}

napi_value fail_complexity_on(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 2);
  const std::shared_ptr<Quorrel> instance = unwrap_quorrel(env, call.args[0]);
  const std::uint32_t failing = Js<std::uint32_t>::read(env, call.args[1]);
  instance->parser.set_page_complexity([failing](const quorrel::pdfium::Document& document,
                                                 const quorrel::types::Page& page) {
    if (page.pageNum == failing) {
      throw quorrel::error::QuorrelError(quorrel::error::QuorrelError::Kind::Message,
                                         "complexity probe failed on page " + std::to_string(failing));
    }
    return quorrel::stages::page_complexity(document, page);
  });
  return undefined_value(env);
}

napi_value trace_lock(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  const bool on = Js<bool>::read(env, call.args[0]);
  {
    std::lock_guard lock(g_traceMutex);
    if (on) {
      g_trace.clear();
      g_threads.clear();
    }
  }
  quorrel::pdfium::testing::set_lock_observer(on ? record_lock : nullptr);
  return undefined_value(env);
}

napi_value lock_trace(napi_env env, napi_callback_info) {
  std::vector<std::pair<std::uint32_t, bool>> events;
  {
    std::lock_guard lock(g_traceMutex);
    for (const LockEvent& event : g_trace) events.emplace_back(event.thread, event.held);
  }
  napi_value array = nullptr;
  check(env, napi_create_array_with_length(env, events.size(), &array));
  for (std::size_t index = 0; index < events.size(); ++index) {
    napi_value pair = nullptr;
    check(env, napi_create_array_with_length(env, 2, &pair));
    check(env, napi_set_element(env, pair, 0, Js<std::uint32_t>::write(env, events[index].first)));
    check(env, napi_set_element(env, pair, 1, Js<bool>::write(env, events[index].second)));
    check(env, napi_set_element(env, array, static_cast<std::uint32_t>(index), pair));
  }
  return array;
}

napi_value search_pdfium_at(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  static std::unique_ptr<quorrel::pdfium_sys::dynamic::testing::ScopedCandidates> candidates;
  candidates.reset();
  candidates = std::make_unique<quorrel::pdfium_sys::dynamic::testing::ScopedCandidates>(
      Js<std::vector<std::string>>::read(env, call.args[0]));
  return undefined_value(env);
}

}  // namespace

std::vector<PlumbingExport> parse_seam_exports() {
  return {{"failComplexityOn", callback<fail_complexity_on>},
          {"traceLock", callback<trace_lock>},
          {"lockTrace", callback<lock_trace>},
          {"searchPdfiumAt", callback<search_pdfium_at>}};
}

}  // namespace quorrel_napi::testing
