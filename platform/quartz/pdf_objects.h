// Objects of a PDF read with qpdf: stream bytes decoded or exactly as stored, and the check of
// embedded ICC profiles. Reading never changes the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class QPDFObjectHandle;

namespace zyvocr::platform::quartz {

enum class StreamForm {
  // Every filter undone.
  decoded,
  // The bytes as the file stores them, still encoded (decrypted when the file is encrypted).
  stored,
};

// One stream's bytes; nothing when it is not a stream, a filter cannot be undone, or the bytes
// pass maxBytes.
std::optional<std::string> streamBytes(const QPDFObjectHandle& stream, StreamForm form, std::size_t maxBytes);

// The number of colour components of an ICC profile (1 grey, 3 RGB, 4 CMYK, ...); nothing when the
// profile cannot be read as one.
std::optional<int> iccProfileComponentCount(std::string_view profile);

}  // namespace zyvocr::platform::quartz
