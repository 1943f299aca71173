// Images prepared for a one-page PDF: a JPEG kept as its own bytes when its frame allows, anything
// else decoded into RGB with an optional alpha plane; with the resolution the file states.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quorrel::conversion {

// Used when the file states no resolution.
inline constexpr float kDefaultImageDpi = 150.0f;

struct Resolution {
  float x = kDefaultImageDpi;
  float y = kDefaultImageDpi;
};

// A JPEG file's bytes, unchanged, with its frame's component count (1, 3 or 4).
struct EncodedJpeg {
  std::string bytes;
  std::uint8_t components = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Resolution dpi;
  // Four components under an Adobe marker: stored inverted, as Adobe's applications write CMYK.
  bool inverted_cmyk = false;
};

// 3 bytes a pixel, rows top first; the alpha plane, when present, 1 byte a pixel.
struct RawPixels {
  std::string rgb;
  std::optional<std::string> alpha;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Resolution dpi;
};

using ImagePayload = std::variant<EncodedJpeg, RawPixels>;

// SVG (by the path's extension, any case): rendered at its size in user units, with alpha, at
// 150 dpi. A JPEG whose frame has 1, 3 or 4 components: kept as it is. Anything else: decoded as
// stored (no EXIF turn), with an alpha plane exactly when the decoded image has alpha (even when
// every pixel is opaque). Throws QuorrelError: a conversion error with the SVG parser's message,
// IO error "could not read pixmap" for an SVG too large to render, an image error with the
// decoder's message.
ImagePayload prepare_image(std::string_view path, std::string bytes);

// The resolution a JPEG states in its JFIF header or a PNG in its pHYs chunk, in dots per inch.
std::optional<Resolution> read_image_dpi(std::string_view bytes);

// Packed RGBA split into RGB and alpha; trailing bytes short of a pixel are ignored.
std::pair<std::string, std::string> separate_rgb_and_alpha_from_rgba(std::string_view rgba);

}  // namespace quorrel::conversion
