// Records that cross between JavaScript and native, each declared once as a table of fields:
//
//   template <> struct Record<JsWordBox> {
//     static constexpr const char* name = "JsWordBox";
//     static constexpr auto fields = std::make_tuple(field("text", &JsWordBox::text), ...);
//   };
//
// The table's order is the order properties are read in and written in. A field of type
// std::optional<T> is optional: absent when the property is missing or `undefined` (`null` is a
// value and fails like any wrong type), and not written at all when empty. Any other field is
// required: a missing or `undefined` property fails with InvalidArg "Missing field `name`", with no
// suffix of its own. Every other failure of a property keeps its status and gets " on
// Record.property" appended; a record read inside another gets its suffix before the enclosing
// record's, so the innermost property comes first.
#pragma once

#include <optional>
#include <tuple>
#include <string>
#include <type_traits>
#include <vector>

#include "quorrel-napi/src/values.h"

namespace quorrel_napi {

template <typename R>
struct Record;

template <typename R, typename T>
struct Field {
  const char* name;
  T R::*member;
};

template <typename R, typename T>
constexpr Field<R, T> field(const char* name, T R::*member) {
  return {name, member};
}

template <typename T>
concept IsRecord = requires {
  Record<T>::name;
  Record<T>::fields;
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

namespace detail {

template <typename R, typename T>
void read_field(napi_env env, napi_value object, const Field<R, T>& f, R& record) {
  napi_value value = nullptr;
  check(env, napi_get_named_property(env, object, f.name, &value));
  const bool absent = type_of(env, value) == napi_undefined;
  if constexpr (IsOptional<T>::value) {
    if (absent) return;
  } else {
    if (absent) throw JsFailure(napi_invalid_arg, std::string("Missing field `") + f.name + "`");
  }
  try {
    if constexpr (IsOptional<T>::value) {
      record.*f.member = Js<typename T::value_type>::read(env, value);
    } else {
      record.*f.member = Js<T>::read(env, value);
    }
  } catch (JsFailure& failure) {
    failure.add_context(Record<R>::name, f.name);
    throw;
  }
}

template <typename R, typename T>
void write_field(napi_env env, napi_value object, const Field<R, T>& f, const R& record) {
  const T& value = record.*f.member;
  napi_value written = nullptr;
  if constexpr (IsOptional<T>::value) {
    if (!value) return;
    written = Js<typename T::value_type>::write(env, *value);
  } else {
    written = Js<T>::write(env, value);
  }
  check(env, napi_set_named_property(env, object, f.name, written));
}

// The function `(a0, a1, ...) => ({name0: a0, name1: a1, ...})` over `names`, made once per
// environment and `shape` (the record's name and which of its properties are present). An object
// made by an object literal holds all its properties in itself, where one made empty and then
// given them one by one keeps those past the first few in a separate store: a document's many
// word boxes and text items take a sixth less room. Null when the host runs no script made here.
napi_value object_maker(napi_env env, const std::string& shape, const std::vector<const char*>& names);

template <typename R, typename T>
void collect_field(napi_env env, const Field<R, T>& f, const R& record, std::string& shape,
                   std::vector<const char*>& names, std::vector<napi_value>& values) {
  const T& value = record.*f.member;
  if constexpr (IsOptional<T>::value) {
    shape += value ? '1' : '0';
    if (!value) return;
    values.push_back(Js<typename T::value_type>::write(env, *value));
  } else {
    values.push_back(Js<T>::write(env, value));
  }
  names.push_back(f.name);
}

}  // namespace detail

template <IsRecord R>
struct Js<R> {
  // Every property in table order; the first failure ends the reading. A value that is no object
  // is read through Node-API's property access as it stands (a number finds no properties), except
  // null and undefined, which have none to read and fail with ObjectExpected.
  static R read(napi_env env, napi_value object) {
    require_properties(env, object);
    R record{};
    std::apply([&](const auto&... f) { (detail::read_field(env, object, f, record), ...); }, Record<R>::fields);
    return record;
  }
  // A new plain object with the present properties in table order.
  static napi_value write(napi_env env, const R& record) {
    std::string shape = std::string(Record<R>::name) + ":";
    std::vector<const char*> names;
    std::vector<napi_value> values;
    std::apply([&](const auto&... f) { (detail::collect_field(env, f, record, shape, names, values), ...); },
               Record<R>::fields);
    napi_value object = nullptr;
    if (const napi_value maker = detail::object_maker(env, shape, names)) {
      check(env, napi_call_function(env, undefined_value(env), maker, values.size(), values.data(), &object));
      return object;
    }
    check(env, napi_create_object(env, &object));
    for (std::size_t i = 0; i < names.size(); ++i) check(env, napi_set_named_property(env, object, names[i], values[i]));
    return object;
  }
};

}  // namespace quorrel_napi
