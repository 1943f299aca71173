/*
 * Builds the JavaScript function that searches text items. Its arguments are read into records,
 * the records are turned into native items, and each hit the search returns is written back as a
 * new record. Every argument is read before the search starts, so a value of the wrong type fails
 * the call with no search done.
 */
#include "quorrel-napi/src/search_items.h"

#include <string>
#include <vector>

#include "quorrel-napi/src/callback.h"
#include "quorrel-napi/src/text_item.h"
#include "quorrel/search/search.h"

namespace quorrel_napi {
namespace {

napi_value search_items(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 3);
  const std::vector<JsTextItem> items = Js<std::vector<JsTextItem>>::read(env, call.args[0]);
  quorrel::search::SearchOptions options;
  options.query = Js<std::string>::read(env, call.args[1]);
  // An absent third argument leaves the default of SearchOptions in force; a present one must be a
  // real boolean, as 1 or "true" is not coerced.
  if (!is_absent_argument(env, call.args[2])) options.case_sensitive = Js<bool>::read(env, call.args[2]);

  std::vector<quorrel::types::TextItem> native;
  native.reserve(items.size());
  for (const JsTextItem& item : items) native.push_back(item.to_native());
  std::vector<JsTextItem> hits;
  // The native items were built without word boxes, so the hits are converted without them too.
  for (const quorrel::types::TextItem& hit : quorrel::search::search_items(native, options)) {
    hits.push_back(JsTextItem::from_native_with_words(hit, false));
  }
  return Js<std::vector<JsTextItem>>::write(env, hits);
}

}  // namespace

napi_value define_search_items(napi_env env) {
  napi_value function = nullptr;
  check(env, napi_create_function(env, "searchItems", NAPI_AUTO_LENGTH, callback<search_items>, nullptr, &function));
  return function;
}

}  // namespace quorrel_napi
