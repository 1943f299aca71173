#include "quorrel-napi/src/record.h"

#include <string>
#include <unordered_map>

namespace quorrel_napi::detail {
namespace {

// The makers of the environment on this thread (each environment runs on one thread), dropped when
// it is torn down.
struct Makers {
  napi_env env = nullptr;
  std::unordered_map<std::string, napi_ref> by_shape;
  bool refused = false;  // the host ran no script made here: none is tried again
};

thread_local Makers tl_makers;

void forget_makers(void* data) {
  auto* env = static_cast<napi_env>(data);
  if (tl_makers.env != env) return;
  for (auto& [record, maker] : tl_makers.by_shape) napi_delete_reference(env, maker);
  tl_makers = Makers();
}

// "(function (a0, a1) { return {"x": a0, "y": a1}; })"
std::string maker_source(const std::vector<const char*>& names) {
  std::string parameters;
  std::string properties;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string parameter = "a" + std::to_string(i);
    parameters += (i > 0 ? ", " : "") + parameter;
    properties += (i > 0 ? ", \"" : "\"") + std::string(names[i]) + "\": " + parameter;
  }
  return "(function (" + parameters + ") { return {" + properties + "}; })";
}

}  // namespace

napi_value object_maker(napi_env env, const std::string& shape, const std::vector<const char*>& names) {
  if (tl_makers.env != env) {
    forget_makers(tl_makers.env);
    tl_makers.env = env;
    check(env, napi_add_env_cleanup_hook(env, forget_makers, env));
  }
  if (tl_makers.refused) return nullptr;
  napi_value maker = nullptr;
  if (const auto at = tl_makers.by_shape.find(shape); at != tl_makers.by_shape.end()) {
    check(env, napi_get_reference_value(env, at->second, &maker));
    return maker;
  }
  napi_value source = Js<std::string>::write(env, maker_source(names));
  if (napi_run_script(env, source, &maker) != napi_ok) {
    // A host that runs no script made here: objects are made property by property instead.
    take_pending_exception(env);
    tl_makers.refused = true;
    return nullptr;
  }
  // One first object whose every property holds an object lets each property of the shape hold any
  // value as it is given: a number that the page's records share (SharedValues) is then one
  // number in all of them, where a property that has only held numbers gets a number of its own in
  // every object.
  napi_value any = nullptr;
  check(env, napi_create_object(env, &any));
  const std::vector<napi_value> anys(names.size(), any);
  napi_value first = nullptr;
  check(env, napi_call_function(env, undefined_value(env), maker, anys.size(), anys.data(), &first));
  napi_ref reference = nullptr;
  check(env, napi_create_reference(env, maker, 1, &reference));
  tl_makers.by_shape.emplace(shape, reference);
  return maker;
}

}  // namespace quorrel_napi::detail
