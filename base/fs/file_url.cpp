/*
 * Converts between paths and file URLs byte by byte, so names in UTF-8 need no decoding.
 * fileURLString makes the path absolute before escaping it; pathFromFileURL checks scheme and
 * host, then undoes the escapes, and gives nothing rather than a partial path when an escape is
 * malformed.
 */
#include "base/fs/file_url.h"

#include "base/fs/path.h"

namespace zyvocr::base::fs {
namespace {

// Unreserved characters and the sub-delimiters, ":", "@" and "/" that a URL path may hold as is.
bool isPathCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/':
      return true;
    default:
      return false;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string fileURLString(std::string_view path, bool isDirectory) {
  std::string absolute = absolutePath(path);
  if (isDirectory && (absolute.empty() || absolute.back() != '/')) absolute.push_back('/');
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  url.reserve(url.size() + absolute.size());
  for (const char ch : absolute) {
    // The shift and the table index below need an unsigned value, since a negative char would
    // index before kHex. Byte 0xC3 becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (isPathCharacter(c)) {
      url.push_back(ch);
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 0x0F]);
    }
  }
  return url;
}

std::optional<std::string> pathFromFileURL(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char c = url[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kScheme[i]) return std::nullopt;
  }
  std::string_view rest = url.substr(kScheme.size());
  if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    // Unescaped, these start a query or a fragment; within a name they arrive as %3F and %23.
    if (c == '?' || c == '#') return std::nullopt;
    if (c != '%') {
      path.push_back(c);
      continue;
    }
    // Both digits must be present: in "/a%4" the "%" is at 2 and the size is 4, so 2 + 2 >= 4
    // refuses it.
    if (i + 2 >= rest.size()) return std::nullopt;
    const int high = hexValue(rest[i + 1]);
    const int low = hexValue(rest[i + 2]);
    // An escaped NUL is refused because it would cut the path short in a system call.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return path;
}

}  // namespace zyvocr::base::fs
