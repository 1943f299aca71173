// `zyv-pdftool hidden-text <lines.json> <out.pdf>`: draws known lines as the invisible text layer
// over blank or image pages.
#pragma once

#include <string>
#include <vector>

namespace zyvocr::pdftool {

// The lines file: {"pages": [{"width": W, "height": H, "image": optional image path, drawn over the
// whole page, "lines": [observations as the export takes them: text, box, isTable]}]}.
// Returns the exit status; messages go to standard error.
int hiddenTextCommand(const std::vector<std::string>& arguments);

}  // namespace zyvocr::pdftool
