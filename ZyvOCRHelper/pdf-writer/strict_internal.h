// Shared by the reader and writer sources only: how they refuse input and poll for cancellation.
#pragma once

#include <functional>

#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"

namespace zyvocr::pdf_writer {

// Every rule of the strict code refuses with the one error.
[[noreturn]] inline void fail() { throw ZyvOCRPdfSyntax::Failure(); }

// Runs the caller's cancellation check when there is one; it throws to cancel.
inline void check(const std::function<void()>& checkCancellation) {
  if (checkCancellation) checkCancellation();
}

}  // namespace zyvocr::pdf_writer
