// Values between JavaScript and native, without coercion: `Js<T>::read` takes a JavaScript value
// as a T (a value of another type fails with the status of the expected type), `Js<T>::write` makes
// a new JavaScript value. Texts are UTF-8 strings, doubles numbers, unsigned and signed 32-bit
// integers numbers under Node-API's integer rules (fraction dropped, wrap, NaN to 0), lists arrays.
// Records get theirs from record.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorrel-napi/src/failure.h"
#include "quorrel-napi/src/napi.h"

namespace quorrel_napi {

template <typename T>
struct Js;

// A native 32-bit float as JavaScript receives it: widened, never rounded (0.1f shows as
// 0.10000000149011612).
inline std::optional<double> widen(const std::optional<float>& value) {
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

// "a number (42)", "null", "an object", ...: what a value is, for conversion messages.
std::string describe(napi_env env, napi_value value);

napi_valuetype type_of(napi_env env, napi_value value);
// Omitted, `undefined` or `null`: how an optional argument counts as absent.
bool is_absent_argument(napi_env env, napi_value value);

napi_value undefined_value(napi_env env);

// Fails with ObjectExpected "Expected an object, got null" (or undefined) for a value whose
// properties cannot be read; any other value passes (a number reads as having none).
void require_properties(napi_env env, napi_value value);

// While one lives on its thread, each short text and each number that is no small integer written
// there is made once: writing an equal one again gives the same JavaScript value, which nothing can
// tell from a new one (strings and numbers are values). A page repeats its words, font names,
// sizes and line positions many times. Its values are handles of the handle scope they were made
// in, so it must not outlive that scope; one at a time per thread.
class SharedValues {
 public:
  SharedValues();
  ~SharedValues();
  SharedValues(const SharedValues&) = delete;
  SharedValues& operator=(const SharedValues&) = delete;

  // The string written for `text` before, else null; short texts only.
  static napi_value find(const std::string& text);
  static void remember(const std::string& text, napi_value value);
  // The number written for `number` (bit for bit) before, else null.
  static napi_value find(double number);
  static void remember(double number, napi_value value);

 private:
  std::unordered_map<std::string, napi_value> texts_;
  std::unordered_map<std::uint64_t, napi_value> numbers_;
};

template <>
struct Js<std::string> {
  static std::string read(napi_env env, napi_value value);
  static napi_value write(napi_env env, const std::string& text);
};

template <>
struct Js<double> {
  static double read(napi_env env, napi_value value);
  static napi_value write(napi_env env, double number);
};

template <>
struct Js<std::uint32_t> {
  static std::uint32_t read(napi_env env, napi_value value);
  static napi_value write(napi_env env, std::uint32_t number);
};

template <>
struct Js<std::int32_t> {
  static std::int32_t read(napi_env env, napi_value value);
  static napi_value write(napi_env env, std::int32_t number);
};

template <>
struct Js<bool> {
  static bool read(napi_env env, napi_value value);
  static napi_value write(napi_env env, bool flag);
};

// A Buffer over `bytes`: it takes the memory over without a copy, or holds a copy where the host
// refuses external buffers (Electron does) or `external` is false.
napi_value write_bytes(napi_env env, std::vector<std::uint8_t> bytes, bool external = true);
// The same over a shared block (null counts as empty): the Buffer keeps its share alive.
napi_value write_bytes(napi_env env, std::shared_ptr<std::vector<std::uint8_t>> bytes, bool external = true);

// Fails with InvalidArg "Given napi value is not an array" for a non-array.
std::uint32_t array_length(napi_env env, napi_value value);

template <typename T>
struct Js<std::vector<T>> {
  // Element by element from index 0; the first failing element's failure is the list's.
  static std::vector<T> read(napi_env env, napi_value value) {
    const std::uint32_t length = array_length(env, value);
    std::vector<T> list;
    list.reserve(length);
    for (std::uint32_t index = 0; index < length; ++index) {
      napi_value element = nullptr;
      check(env, napi_get_element(env, value, index, &element));
      list.push_back(Js<T>::read(env, element));
    }
    return list;
  }
  static napi_value write(napi_env env, const std::vector<T>& list) {
    napi_value array = nullptr;
    check(env, napi_create_array_with_length(env, list.size(), &array));
    for (std::size_t index = 0; index < list.size(); ++index) {
      check(env, napi_set_element(env, array, static_cast<std::uint32_t>(index), Js<T>::write(env, list[index])));
    }
    return array;
  }
};

}  // namespace quorrel_napi
