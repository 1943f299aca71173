#include "pdfium/user_unit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/fs/files.h"

namespace quorrel::pdfium::user_unit {

namespace {

constexpr std::string_view kMarker = "/UserUnit";
// Page dictionaries inside object streams are compressed, so their keys cannot be seen raw.
constexpr std::string_view kObjectStream = "/ObjStm";
constexpr std::size_t kChunk = 256 * 1024;

bool isSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool isWhiteSpace(char c) { return c == '\0' || isSpace(c); }
bool isDelimiter(char c) { return std::strchr("%()/<>[]{}", c) != nullptr && c != '\0'; }
bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// The position just past the "obj" keyword of the object holding `at`, when there is one.
std::optional<std::size_t> objectStart(std::string_view bytes, std::size_t at) {
  std::size_t end = at;  // "obj" must end at or before `at`
  while (end >= 3) {
    const std::size_t start = bytes.rfind("obj", end - 3);
    if (start == std::string_view::npos) return std::nullopt;
    const bool endobj = start >= 3 && bytes.substr(start - 3, 3) == "end";
    if (!endobj && start > 0 && isSpace(bytes[start - 1])) return start + 3;
    if (start == 0) return std::nullopt;
    end = start + 2;  // look again strictly before this one
  }
  return std::nullopt;
}

std::size_t skipSpaces(std::string_view bytes, std::size_t i, std::size_t limit) {
  while (i < limit && isSpace(bytes[i])) ++i;
  return i;
}

}  // namespace

namespace {

// Whether the open file contains any of `markers`, read from its start with one fixed buffer
// (positioned reads, which leave the descriptor's offset alone), stopping at the first hit.
bool fileMentionsAny(int fd, std::initializer_list<std::string_view> markers) {
  std::size_t longest = 0;
  for (const auto marker : markers) longest = std::max(longest, marker.size());
  std::string buffer(kChunk, '\0');
  std::size_t carried = 0;
  std::uint64_t position = 0;
  for (;;) {
    std::size_t got = 0;
    const int error = zyvocr::base::fs::readAt(fd, position, buffer.data() + carried, kChunk - carried, got);
    if (got == 0) return false;
    position += got;
    const std::size_t filled = carried + got;
    const std::string_view window(buffer.data(), filled);
    for (const auto marker : markers) {
      if (window.find(marker) != std::string_view::npos) return true;
    }
    if (error != 0 || got < kChunk - carried) return false;  // a failed read, or the end of the file
    // Keep the tail so that a marker split across two reads is still found.
    carried = std::min<std::size_t>(filled, longest - 1);
    std::memmove(buffer.data(), buffer.data() + filled - carried, carried);
  }
}

}  // namespace

bool file_mentions_user_unit(int fd) { return fileMentionsAny(fd, {kMarker}); }

bool file_may_hold_user_unit(int fd) { return fileMentionsAny(fd, {kMarker, kObjectStream}); }

bool bytes_may_hold_user_unit(std::string_view bytes) {
  return bytes.find(kMarker) != std::string_view::npos || bytes.find(kObjectStream) != std::string_view::npos;
}

std::optional<double> parse_number_at(std::string_view bytes, std::size_t limit, std::size_t position) {
  limit = std::min(limit, bytes.size());
  std::size_t i = position;
  while (i < limit && isWhiteSpace(bytes[i])) ++i;
  if (i >= limit) return std::nullopt;
  const std::size_t start = i;
  if (bytes[i] == '+' || bytes[i] == '-') ++i;
  const std::size_t runStart = i;
  bool digit = false;
  int points = 0;
  while (i < limit && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == '.')) {
    if (bytes[i] == '.') ++points;
    else digit = true;
    ++i;
  }
  if (!digit || points > 1) return std::nullopt;
  // from_chars takes neither a leading "+" nor a bare leading "."; both are valid here.
  std::string text(bytes.substr(runStart, i - runStart));
  if (text.front() == '.') text.insert(text.begin(), '0');
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return bytes[start] == '-' ? -value : value;
}

std::vector<UserUnitBox> scan_user_units(std::string_view bytes) {
  std::vector<UserUnitBox> boxes;
  if (bytes.size() < kMarker.size()) return boxes;
  for (std::size_t p = bytes.find(kMarker); p != std::string_view::npos; p = bytes.find(kMarker, p + kMarker.size())) {
    const std::size_t after = p + kMarker.size();
    if (after == bytes.size()) break;
    if (!isWhiteSpace(bytes[after]) && !isDelimiter(bytes[after])) continue;
    const auto number = parse_number_at(bytes, bytes.size(), after);
    if (!number) continue;
    const auto unit = static_cast<float>(*number);
    if (!std::isfinite(unit) || !(unit > 1) || unit > 75000) continue;
    const auto bodyStart = objectStart(bytes, p);
    if (!bodyStart) continue;
    const std::size_t bodyEnd = bytes.find("endobj", p);
    if (bodyEnd == std::string_view::npos || bodyEnd < *bodyStart || bodyEnd - *bodyStart < kMarker.size()) continue;
    const std::string_view body = bytes.substr(0, bodyEnd);  // positions stay file positions
    const std::size_t box = body.find("/MediaBox", *bodyStart);
    if (box == std::string_view::npos) continue;
    std::size_t i = skipSpaces(body, box + 9, body.size());
    if (i >= body.size() || body[i] != '[') continue;
    double values[4];
    std::size_t readAt = i + 1;
    bool complete = true;
    for (int k = 0; k < 4; ++k) {
      if (k > 0) {
        std::size_t next = skipSpaces(body, readAt, body.size());
        while (next < body.size() && isNumberChar(body[next])) ++next;
        readAt = next;
      }
      const auto value = parse_number_at(body, body.size(), readAt);
      if (!value) {
        complete = false;
        break;
      }
      values[k] = *value;
    }
    if (!complete) continue;
    const auto width = static_cast<float>(values[2] - values[0]);
    const auto height = static_cast<float>(values[3] - values[1]);
    if (width == 0 || height == 0) continue;
    boxes.push_back({std::fabs(width), std::fabs(height), unit});
  }
  return boxes;
}

}  // namespace quorrel::pdfium::user_unit
