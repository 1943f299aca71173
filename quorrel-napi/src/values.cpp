/*
 * Converts strings, numbers, booleans and byte blocks between JavaScript and native code through
 * Node-API. Readers let Node-API's getter judge the type and turn its mismatch status into a
 * message naming what was expected and what came; other failures go through check. Writers of
 * strings and doubles first look in the maps of the SharedValues object living on the thread, if
 * there is one, and store there what they create. Those maps are reached through thread-local
 * pointers, so the writers need no extra parameter and work unchanged when no such object exists.
 */
#include "quorrel-napi/src/values.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace quorrel_napi {
namespace {

// Keeps the status Node-API gave, and builds texts such as "Expected a string, got a number (42)".
[[noreturn]] void wrong_type(napi_env env, napi_status status, const char* expected, napi_value value) {
  throw JsFailure(status, std::string("Expected ") + expected + ", got " + describe(env, value));
}

}  // namespace

napi_valuetype type_of(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  check(env, napi_typeof(env, value, &type));
  return type;
}

bool is_absent_argument(napi_env env, napi_value value) {
  const napi_valuetype type = type_of(env, value);
  return type == napi_undefined || type == napi_null;
}

void require_properties(napi_env env, napi_value value) {
  const napi_valuetype type = type_of(env, value);
  if (type == napi_null || type == napi_undefined) wrong_type(env, napi_object_expected, "an object", value);
}

napi_value undefined_value(napi_env env) {
  napi_value value = nullptr;
  check(env, napi_get_undefined(env, &value));
  return value;
}

// Node-API statuses are not passed to check here: this runs while a failure message is being
// built, and a second failure would hide the first. Each local therefore starts with a usable
// default.
std::string describe(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return "an unknown value";
  switch (type) {
    case napi_undefined:
      return "undefined";
    case napi_null:
      return "null";
    case napi_boolean: {
      bool flag = false;
      napi_get_value_bool(env, value, &flag);
      return flag ? "a boolean (true)" : "a boolean (false)";
    }
    case napi_number: {
      double number = 0;
      napi_get_value_double(env, value, &number);
      char text[40];
      // Seventeen significant digits tell any two doubles apart: 42 prints as 42, but 0.1 as
      // 0.10000000000000001. The longest result, with sign, point and exponent, fits well within
      // the 40 bytes.
      std::snprintf(text, sizeof text, "%.17g", number);
      return std::string("a number (") + text + ")";
    }
    case napi_string:
      return "a string";
    case napi_symbol:
      return "a symbol";
    case napi_function:
      return "a function";
    case napi_external:
      return "an external value";
    case napi_bigint:
      return "a bigint";
    case napi_object: {
      bool array = false;
      napi_is_array(env, value, &array);
      return array ? "an array" : "an object";
    }
  }
  return "an unknown value";
}

// The first call, without a buffer, only measures the UTF-8 bytes, terminator excluded; the second
// copies them. For "é" the length is 2 and the size passed is 3, the extra byte being the
// terminator, which lands on the one std::string already keeps after its text.
std::string Js<std::string>::read(napi_env env, napi_value value) {
  std::size_t length = 0;
  const napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  if (status == napi_string_expected) wrong_type(env, status, "a string", value);
  check(env, status);
  std::string text(length, '\0');
  check(env, napi_get_value_string_utf8(env, value, text.data(), length + 1, &length));
  return text;
}

namespace {

// Longer texts (lines, Markdown) rarely repeat and would only cost their hashing.
constexpr std::size_t kLongestSharedText = 32;  // bytes

// Both point into the SharedValues object alive on this thread. Null means sharing is off: lookups
// miss and remembering does nothing.
thread_local std::unordered_map<std::string, napi_value>* tl_shared_texts = nullptr;
thread_local std::unordered_map<std::uint64_t, napi_value>* tl_shared_numbers = nullptr;

// Keys are bit patterns because == would merge 0 and -0, which JavaScript can tell apart, and
// would never find a NaN again.
std::uint64_t bits_of(double number) { return std::bit_cast<std::uint64_t>(number); }

}  // namespace

// The thread's pointers lead to this object's own members, so it must stay where it was built. A
// second one on the same thread would replace the first, and its destructor would switch sharing
// off, not back to the first.
SharedValues::SharedValues() {
  tl_shared_texts = &texts_;
  tl_shared_numbers = &numbers_;
}

SharedValues::~SharedValues() {
  tl_shared_texts = nullptr;
  tl_shared_numbers = nullptr;
}

napi_value SharedValues::find(const std::string& text) {
  // The limit counts bytes, not characters: a text of 32 bytes is looked up, one of 33 is not. The
  // same test in remember keeps longer texts out of the map.
  if (tl_shared_texts == nullptr || text.size() > kLongestSharedText) return nullptr;
  const auto at = tl_shared_texts->find(text);
  return at == tl_shared_texts->end() ? nullptr : at->second;
}

void SharedValues::remember(const std::string& text, napi_value value) {
  if (tl_shared_texts == nullptr || text.size() > kLongestSharedText) return;
  tl_shared_texts->emplace(text, value);
}

napi_value SharedValues::find(double number) {
  if (tl_shared_numbers == nullptr) return nullptr;
  const auto at = tl_shared_numbers->find(bits_of(number));
  return at == tl_shared_numbers->end() ? nullptr : at->second;
}

void SharedValues::remember(double number, napi_value value) {
  if (tl_shared_numbers != nullptr) tl_shared_numbers->emplace(bits_of(number), value);
}

napi_value Js<std::string>::write(napi_env env, const std::string& text) {
  if (napi_value shared = SharedValues::find(text)) return shared;
  napi_value value = nullptr;
  check(env, napi_create_string_utf8(env, text.data(), text.size(), &value));
  SharedValues::remember(text, value);
  return value;
}

namespace {

// A value read with Node-API's getter `get`, which fails with `wrong` for a value of another type.
template <typename T>
T read_with(napi_env env, napi_value value, napi_status (*get)(napi_env, napi_value, T*), napi_status wrong,
            const char* expected) {
  // Only the status `wrong` gets the descriptive message; any other failure, such as a pending
  // exception, is reported by check as it is.
  T result{};
  const napi_status status = get(env, value, &result);
  if (status == wrong) wrong_type(env, status, expected, value);
  check(env, status);
  return result;
}

// `make` may also fetch an existing value: napi_get_boolean hands out the engine's own true or
// false.
template <typename T>
napi_value write_with(napi_env env, T native, napi_status (*make)(napi_env, T, napi_value*)) {
  napi_value value = nullptr;
  check(env, make(env, native, &value));
  return value;
}

}  // namespace

double Js<double>::read(napi_env env, napi_value value) {
  return read_with<double>(env, value, napi_get_value_double, napi_number_expected, "a number");
}

// The range, -2^30 to 2^30 - 1, is tested before the cast because converting a double that does
// not fit an int32 is undefined; NaN fails the comparisons too. So 12 is created directly, while
// 12.5, -0 and 1073741824 go through the shared map.
napi_value Js<double>::write(napi_env env, double number) {
  // A small integer (not -0) is stored in place of a reference: there is nothing to share.
  const bool small_integer = number >= -1073741824.0 && number <= 1073741823.0 &&
                             number == static_cast<double>(static_cast<std::int32_t>(number)) &&
                             !(number == 0 && std::signbit(number));
  if (small_integer) return write_with(env, number, napi_create_double);
  if (napi_value shared = SharedValues::find(number)) return shared;
  napi_value value = write_with(env, number, napi_create_double);
  SharedValues::remember(number, value);
  return value;
}

// No range check is made: 3.7 reads as 3 and -1 as 4294967295.
std::uint32_t Js<std::uint32_t>::read(napi_env env, napi_value value) {
  return read_with<std::uint32_t>(env, value, napi_get_value_uint32, napi_number_expected, "a number");
}

napi_value Js<std::uint32_t>::write(napi_env env, std::uint32_t number) {
  return write_with(env, number, napi_create_uint32);
}

// Wraps to the signed range: 2147483648 reads as -2147483648.
std::int32_t Js<std::int32_t>::read(napi_env env, napi_value value) {
  return read_with<std::int32_t>(env, value, napi_get_value_int32, napi_number_expected, "a number");
}

napi_value Js<std::int32_t>::write(napi_env env, std::int32_t number) {
  return write_with(env, number, napi_create_int32);
}

bool Js<bool>::read(napi_env env, napi_value value) {
  return read_with<bool>(env, value, napi_get_value_bool, napi_boolean_expected, "a boolean");
}

napi_value Js<bool>::write(napi_env env, bool flag) { return write_with(env, flag, napi_get_boolean); }

napi_value write_bytes(napi_env env, std::vector<std::uint8_t> bytes, bool external) {
  return write_bytes(env, std::make_shared<std::vector<std::uint8_t>>(std::move(bytes)), external);
}

napi_value write_bytes(napi_env env, std::shared_ptr<std::vector<std::uint8_t>> bytes, bool external) {
  using Shared = std::shared_ptr<std::vector<std::uint8_t>>;
  napi_value buffer = nullptr;
  if (external && bytes && !bytes->empty()) {
    // The Buffer's finaliser needs a share that outlives this call, so one is placed on the heap
    // and passed as the hint. Until creation succeeds the unique_ptr owns it, so a refusal frees
    // it without the finaliser.
    auto share = std::make_unique<Shared>(bytes);
    const napi_status status = napi_create_external_buffer(
        env, bytes->size(), bytes->data(),
        [](napi_env, void*, void* hint) { std::unique_ptr<Shared> released(static_cast<Shared*>(hint)); },
        share.get(), &buffer);
    if (status == napi_ok) {
      share.release();  // the Buffer's finaliser lets it go
      return buffer;
    }
    // A host that forbids external buffers is no error: control falls through to the copy below.
    if (status != napi_no_external_buffers_allowed) check(env, status);
  }
  // Null and empty blocks meet here and both give a Buffer of length 0.
  const std::size_t size = bytes ? bytes->size() : 0;
  check(env, napi_create_buffer_copy(env, size, size != 0 ? bytes->data() : nullptr, nullptr, &buffer));
  return buffer;
}

// Testing for an array first gives a non-array napi_invalid_arg and a fixed message, in place of
// the status napi_get_array_length would return.
std::uint32_t array_length(napi_env env, napi_value value) {
  bool array = false;
  check(env, napi_is_array(env, value, &array));
  if (!array) throw JsFailure(napi_invalid_arg, "Given napi value is not an array");
  std::uint32_t length = 0;
  check(env, napi_get_array_length(env, value, &length));
  return length;
}

}  // namespace quorrel_napi
