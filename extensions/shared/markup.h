// Text placed inside XML or the notification servers' markup: the characters those read as markup
// escaped, so a file name or a description shows as written.
#pragma once

#include <string>
#include <string_view>

namespace zyvocr {

// `text` with &, <, > and " written as entities.
std::string markupEscaped(std::string_view text);

}  // namespace zyvocr
