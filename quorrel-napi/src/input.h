// The `input` argument of the parsing members: a string names a file, a Buffer holds the
// document's bytes.
#pragma once

#include "quorrel-napi/src/napi.h"
#include "quorrel/types/pdf_input.h"

namespace quorrel_napi {

// A string as a path; otherwise a Buffer (Node-API also takes any typed array or DataView as one),
// whose bytes are copied here, on the JavaScript thread, so the caller may change or reuse the
// Buffer as soon as the call returns. Anything else fails with InvalidArg naming both types.
quorrel::types::PdfInput read_input(napi_env env, napi_value value);

}  // namespace quorrel_napi
