// The command line's own streams: image or PDF data piped on standard input staged in a private
// temporary file, a written file copied to standard output, and the one error line on standard
// error. Data passes in chunks of at most 1 MiB and is never held whole.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/tempfile/tempfile.h"

namespace zyvocr {

// Stages standard input (descriptor `input`) as "zyvocr-<UUID>.pdf" when it starts with "%PDF-",
// else ".png" (mode 0600). Throws HelperError when nothing arrives or when image data does not
// load as an image (nothing is left behind then), and base::fs::FileError when it cannot be written.
base::tempfile::TempFile cliTemporaryInputURL(int input = 0);

// Copies the file at `path` (tilde expanded) to descriptor `output`. Throws base::fs::FileError
// when the file cannot be read or the output cannot be written.
void cliWriteFileToStandardOutput(const std::filesystem::path& path, int output = 1);

// The message and one line break on standard error, unbuffered.
void writeCLIError(std::string_view message);

}  // namespace zyvocr
