// One XFA packet of a document as the parse result reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorrel::types {

struct XfaPacket {
  std::uint32_t index = 0;          // PDFium's index, a negative one as 0
  std::optional<std::string> name;  // absent when PDFium gives none
  // The packet's bytes as UTF-8, invalid sequences replaced by U+FFFD; absent without content.
  std::optional<std::string> content;
  std::uint32_t content_length = 0;  // byte length of the raw content, 0 without content

  bool operator==(const XfaPacket&) const = default;
};

}  // namespace quorrel::types
