// The debug texts of optional values as the glyph traces print them: a text in double quotes with
// its special characters escaped, wrapped as Some(...), or None.
//
// Escapes: \0, \t, \r, \n, \\ and \" by name; control, format, private-use, unassigned and
// separator characters (all but the plain space) and combining extenders as \u{hex}, lower-case
// and unpadded. Everything else, ASCII or not, is written as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zyvocr::base::trace {

// "\"text\"" with the escapes above; an invalid UTF-8 sequence counts as U+FFFD.
std::string debugQuoted(std::string_view utf8);

// ["a", "b"]: each text quoted as debugQuoted does, separated by a comma and a space.
std::string debugQuotedList(std::span<const std::string> texts);

// Some("text") or None.
std::string debugOptional(const std::optional<std::string>& text);
std::string debugOptional(std::optional<std::string_view> text);

// Some(42) or None.
std::string debugOptional(std::optional<std::uint64_t> number);

}  // namespace zyvocr::base::trace
