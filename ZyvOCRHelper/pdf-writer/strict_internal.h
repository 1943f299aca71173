// Shared by the reader and writer sources only: the names they work with, how they refuse input
// and poll for cancellation, and dictionary look-up.
#pragma once

#include <functional>

#include "ZyvOCRHelper/pdf-writer/pdf_limits.h"
#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"

namespace zyvocr::pdf_writer {

// Every rule of the strict code refuses with the one error.
[[noreturn]] inline void fail() { throw ZyvOCRPdfSyntax::Failure(); }

// Runs the caller's cancellation check when there is one; it throws to cancel.
inline void check(const std::function<void()>& checkCancellation) {
  if (checkCancellation) checkCancellation();
}

// What the reader and writer sources bring into scope with `using namespace pdf_writer::strict`.
namespace strict {

using Limits = ZyvOCRPdfLimits;
using Value = ZyvOCRPdfSyntax::Value;
using Reference = ZyvOCRPdfSyntax::Reference;
using pdf_writer::check;
using pdf_writer::fail;

// The value stored under `key`, or null.
inline const Value* find(const Value::Dictionary& dictionary, const char* key) {
  const auto entry = dictionary.find(key);
  return entry == dictionary.end() ? nullptr : &entry->second;
}

}  // namespace strict

}  // namespace zyvocr::pdf_writer
