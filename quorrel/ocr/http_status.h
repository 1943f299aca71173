// HTTP status codes as messages show them: the number and the standard reason phrase, whatever
// phrase the server sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorrel::ocr {

// The standard reason phrase of `status` ("Not Found" for 404); nothing for a code without one.
std::optional<std::string_view> http_reason_phrase(long status);

// "404 Not Found"; a code without a standard phrase shows as "599 <unknown status code>".
std::string http_status_text(long status);

}  // namespace quorrel::ocr
