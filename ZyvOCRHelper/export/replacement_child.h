// The replacement-page child: the helper re-run with "export-generate-replacements" and a result
// path, reading its generation task as JSON on standard input.
#pragma once

namespace zyvocr {

// Runs the child and ends the process: status 0 when the generation succeeded, 1 otherwise.
[[noreturn]] void runReplacementPdfGenerationChildCommand(int argc, char** argv);

}  // namespace zyvocr
