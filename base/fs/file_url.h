// File URLs as absolute strings ("file:///a%20b/c.pdf", a folder ending in "/"), for records that
// carry paths between processes as URLs: every byte outside the unreserved and path characters of
// RFC 3986 is percent-encoded, so spaces, "%", "#", "?" and non-ASCII names survive the trip.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zyvocr::base::fs {

// The URL of an absolute path; a folder's URL ends with "/" (`isDirectory`). A relative path is
// made absolute against the current folder first.
std::string fileURLString(std::string_view path, bool isDirectory = false);

// The path a file URL names: "file://" with an empty or "localhost" host, an absolute path whose
// escapes are all well formed and none of them a NUL byte. Nothing for anything else. A trailing
// "/" is kept.
std::optional<std::string> pathFromFileURL(std::string_view url);

}  // namespace zyvocr::base::fs
