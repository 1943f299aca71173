// What the file actions hand back: recognised text on the clipboard.
#pragma once

#include <string>

namespace zyvocr {

// Replaces the clipboard's contents with the text. Throws platform::appkit::PasteboardError when
// the clipboard cannot be set.
void copyTextToClipboard(const std::string& text);

}  // namespace zyvocr
