// HTML character references: the named-entity table and the decoder used to turn table markup
// into searchable text. Pure and thread-safe.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zyvocr {

// The named character references of HTML 4.01 plus "apos", name (case-sensitive) -> UTF-8 text.
// "nbsp" gives a plain space so that searches for the words on either side still match;
// "lang" and "rang" give U+3008 and U+3009. Built once on first use.
const std::map<std::string, std::string, std::less<>>& namedHtmlEntities();

// Decodes "&name;", "&#digits;" and "&#xhex;" references. A name is looked up exactly, then
// lower-cased (the hit upper-cased again when the name is all capitals, so "&EACUTE;" gives "É").
// Unknown names, the value 0, surrogates, values above U+10FFFF or beyond 32 bits, a missing ";"
// and references longer than 64 characters are left as they stand.
std::string decodingHtmlEntities(std::string_view text);

}  // namespace zyvocr
