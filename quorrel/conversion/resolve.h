// `resolve_pdf_input`: any input made into one PDFium can open, with the temporary folders that
// hold what conversion wrote.
#pragma once

#include <optional>
#include <string>

#include "quorrel/conversion/pdf_input_guard.h"
#include "quorrel/types/pdf_input.h"

namespace quorrel::conversion {

// The prefix of the folder a byte buffer is written into before it is converted.
inline constexpr const char* kStagingDirPrefix = "quorrel-staging-";

struct ResolvedInput {
  types::PdfInput input;
  // Keep it at least as long as the document is open: a converted PDF lies in one of its folders.
  PdfInputGuard guard;
};

// A path ending in ".pdf" (any case) and a buffer whose bytes are a PDF come back unchanged with
// an empty guard. Anything else goes through convert_to_pdf (a buffer first written as
// "input.EXT", EXT as sniffed or "bin", into a "quorrel-staging-XXXXXX" folder) and comes back as
// the path of the converted PDF. With `screenshot`, a text-only extension fails first with
// screenshot_text_format_error. A path to convert that is missing, a folder or unreadable fails
// with its IO error before any conversion starts. The first resolution in a temporary directory
// removes the working folders that killed runs left there. Throws QuorrelError; nothing it made
// remains after a failure.
ResolvedInput resolve_pdf_input(types::PdfInput input, const std::optional<std::string>& password, bool screenshot);

}  // namespace quorrel::conversion
