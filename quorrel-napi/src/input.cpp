/*
 * Tells a file path from document bytes by the argument's JavaScript type, without opening the
 * file or looking at the content.
 */
#include "quorrel-napi/src/input.h"

#include <string>

#include "quorrel-napi/src/values.h"

namespace quorrel_napi {

quorrel::types::PdfInput read_input(napi_env env, napi_value value) {
  if (type_of(env, value) == napi_string) return quorrel::types::PdfPath{Js<std::string>::read(env, value)};
  bool buffer = false;
  check(env, napi_is_buffer(env, value, &buffer));
  if (!buffer) {
    throw JsFailure(napi_invalid_arg,
                    "Expected a string (a file path) or a Buffer (the document's bytes), got " + describe(env, value));
  }
  void* data = nullptr;
  std::size_t length = 0;
  check(env, napi_get_buffer_info(env, value, &data, &length));
  quorrel::types::PdfBytes bytes;
  // An empty Buffer may come with a null pointer, which this keeps out of assign; it yields empty
  // bytes, not an error.
  if (length > 0) bytes.bytes.assign(static_cast<const char*>(data), length);
  return bytes;
}

}  // namespace quorrel_napi
