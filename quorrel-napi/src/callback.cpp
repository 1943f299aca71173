/*
 * Holds the parts of the callback frame that need no template: reading a call's arguments,
 * building a class and raising the unwrap failure.
 */
#include "quorrel-napi/src/callback.h"

namespace quorrel_napi {

CallInfo call_info(napi_env env, napi_callback_info info, std::size_t count) {
  CallInfo call;
  call.args.resize(count);
  std::size_t given = count;
  // `given` goes in as the capacity of args and comes back as the number passed. It isn't read
  // again, since args keeps `count` entries.
  check(env, napi_get_cb_info(env, info, &given, call.args.data(), &call.self, nullptr));
  check(env, napi_get_new_target(env, info, &call.new_target));
  // Node-API fills the slots past the given arguments with `undefined`.
  return call;
}

napi_value define_class(napi_env env, const char* name, napi_callback constructor,
                        std::initializer_list<Member> members) {
  napi_value cls = nullptr;
  // Defined without members: methods listed here would get the engine's receiver check, so they go
  // onto the prototype afterwards as ordinary properties.
  check(env, napi_define_class(env, name, NAPI_AUTO_LENGTH, constructor, nullptr, 0, nullptr, &cls));
  napi_value prototype = nullptr;
  check(env, napi_get_named_property(env, cls, "prototype", &prototype));
  std::vector<napi_property_descriptor> descriptors;
  for (const Member& member : members) {
    descriptors.push_back(
        {member.name, nullptr, member.method, member.getter, nullptr, nullptr, napi_default_jsproperty, nullptr});
  }
  check(env, napi_define_properties(env, prototype, descriptors.size(), descriptors.data()));
  return cls;
}

void fail_unwrap(napi_status status, std::string_view class_name) {
  throw JsFailure(status,
                  "Failed to unwrap exclusive reference of `" + std::string(class_name) + "` type from napi value");
}

}  // namespace quorrel_napi
