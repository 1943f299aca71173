// `zyv-pdftool flatten <in.pdf> <page-index> <out.pdf> [rotation]`: writes one source page as the
// export flattens it (its own scan image, or a raster) into a new one-page PDF.
#pragma once

#include <string>
#include <vector>

namespace zyvocr::pdftool {

// Returns the exit status; the page rectangle goes to standard output, messages to standard error.
int flattenCommand(const std::vector<std::string>& arguments);

}  // namespace zyvocr::pdftool
