#include "extensions/shared/extension_outputs.h"

#include "platform/appkit/pasteboard.h"

namespace zyvocr {

void copyTextToClipboard(const std::string& text) { platform::appkit::Pasteboard::general().setString(text); }

}  // namespace zyvocr
