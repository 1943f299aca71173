/*
 * Turns an image file's bytes into what the PDF writer embeds: the JPEG stream untouched with the
 * facts from its frame header, or RGB samples with an optional alpha plane. prepare_image picks
 * the route, by path extension for SVG and by content for the rest, and reads the resolution
 * before the bytes are moved away. Both JPEG readers share one segment walker that calls a
 * visitor. A JPEG without a usable frame header falls through to the decoder.
 */
#include "quorrel/conversion/image_payload.h"

#include <cstring>

#include "base/unicode/case.h"
#include "platform/imageio/image_source.h"
#include "platform/imageio/image_type.h"
#include "quorrel/conversion/input_type.h"
#include "quorrel/conversion/svg_raster.h"
#include "quorrel/error/error.h"

namespace quorrel::conversion {

namespace {

using error::QuorrelError;
namespace imageio = zyvocr::platform::imageio;

std::uint8_t at(std::string_view b, std::size_t i) { return static_cast<std::uint8_t>(b[i]); }
// High byte first: 2E 23 gives 0x2E23, which is 11811. Nothing here checks bounds, so callers
// compare offsets with the size first.
std::uint32_t be16(std::string_view b, std::size_t i) {
  return static_cast<std::uint32_t>(at(b, i)) << 8 | at(b, i + 1);
}
std::uint32_t be32(std::string_view b, std::size_t i) { return be16(b, i) << 16 | be16(b, i + 2); }

// Walks a JPEG's segments from offset 2 (past the start-of-image marker the sniffer saw):
// `visit(marker, offset, length)` sees each segment that has a length field (offset of its FF
// byte, length as stored) and answers whether to go on. The walk ends at a byte other than FF where
// a segment should start, at a length below 2 or past the end, and once fewer than 4 bytes are
// left for the next segment. Markers D0 to D9 have no length.
template <class Visit>
void walk_jpeg_segments(std::string_view b, Visit&& visit) {
  std::size_t pos = 2;
  while (pos + 4 <= b.size()) {
    if (at(b, pos) != 0xFF) return;
    const std::uint8_t marker = at(b, pos + 1);
    if (marker >= 0xD0 && marker <= 0xD9) {
      pos += 2;
      continue;
    }
    // The stored length counts its own two bytes but not the FF and the marker, so the next
    // segment starts at pos + 2 + length and a value under 2 can't be real.
    const std::size_t length = be16(b, pos + 2);
    if (length < 2 || pos + 2 + length > b.size()) return;
    if (!visit(marker, pos, length)) return;
    pos += 2 + length;
  }
}

// C4, C8 and CC lie inside the frame range but mark Huffman tables, a reserved code and arithmetic
// conditioning, so they hold no image size.
bool is_start_of_frame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<EncodedJpeg> jpeg_as_stored(std::string_view bytes) {
  std::optional<EncodedJpeg> found;
  bool adobe = false;
  walk_jpeg_segments(bytes, [&](std::uint8_t marker, std::size_t pos, std::size_t length) {
    if (marker == 0xEE && length >= 7 && bytes.substr(pos + 4, 5) == "Adobe") adobe = true;
    // Over 7 means at least 8, which puts the component count at pos + 9 inside the segment the
    // walker has already checked.
    if (!is_start_of_frame(marker) || length <= 7) return true;
    const std::uint8_t components = at(bytes, pos + 9);
    if (components == 1 || components == 3 || components == 4) {
      found = EncodedJpeg{{}, components, be16(bytes, pos + 7), be16(bytes, pos + 5), {}, adobe && components == 4};
    }
    return false;
  });
  return found;
}

std::optional<Resolution> jfif_dpi(std::string_view bytes) {
  std::optional<Resolution> dpi;
  walk_jpeg_segments(bytes, [&](std::uint8_t marker, std::size_t pos, std::size_t length) {
    if (marker != 0xE0 || length <= 15 || bytes.substr(pos + 4, 5) != std::string_view("JFIF\0", 5)) return true;
    const std::uint8_t unit = at(bytes, pos + 11);
    const std::uint32_t x = be16(bytes, pos + 12);
    const std::uint32_t y = be16(bytes, pos + 14);
    // Unit 0 gives only an aspect ratio, so it states no resolution. 118 dots per centimetre
    // become 118 * 2.54 = 299.72 dpi.
    if ((unit == 1 || unit == 2) && x >= 2 && y >= 2) {
      const float factor = unit == 2 ? 2.54f : 1.0f;
      dpi = Resolution{static_cast<float>(x) * factor, static_cast<float>(y) * factor};
    }
    return false;
  });
  return dpi;
}

std::optional<Resolution> png_dpi(std::string_view bytes) {
  std::size_t pos = 8;
  while (pos + 8 <= bytes.size()) {
    const std::size_t length = be32(bytes, pos);
    const std::string_view type = bytes.substr(pos + 4, 4);
    // The loop condition guarantees 8 bytes at pos, so these subtractions can't wrap. The data and
    // its 4-byte checksum must both be wholly present.
    if (length > bytes.size() - pos - 8 || bytes.size() - pos - 8 - length < 4) return std::nullopt;
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    if (type == "pHYs" && length == 9) {
      if (at(bytes, pos + 16) != 1) return std::nullopt;
      // pHYs counts pixels per metre: 11811 * 0.0254 is about 300 dpi.
      const float x = static_cast<float>(be32(bytes, pos + 8)) * 0.0254f;
      const float y = static_cast<float>(be32(bytes, pos + 12)) * 0.0254f;
      // image_pdf_bytes divides by these values, so a zero must not get through. 39 per metre is
      // 0.99 dpi and is refused; 40 is 1.016 and passes.
      if (x > 1.0f && y > 1.0f) return Resolution{x, y};
      return std::nullopt;
    }
    pos += 12 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Resolution> read_image_dpi(std::string_view bytes) {
  const std::optional<imageio::ImageType> type = imageio::sniffImageType(bytes);
  if (type == imageio::ImageType::jpeg) return jfif_dpi(bytes);
  if (type == imageio::ImageType::png) return png_dpi(bytes);
  return std::nullopt;
}

std::pair<std::string, std::string> separate_rgb_and_alpha_from_rgba(std::string_view rgba) {
  const std::size_t pixels = rgba.size() / 4;
  std::pair<std::string, std::string> planes;
  planes.first.resize(pixels * 3);
  planes.second.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    // Ten input bytes make 2 pixels: 6 colour bytes and 2 alpha bytes, with the last 2 dropped.
    std::memcpy(&planes.first[i * 3], &rgba[i * 4], 3);
    planes.second[i] = rgba[i * 4 + 3];
  }
  return planes;
}

ImagePayload prepare_image(std::string_view path, std::string bytes) {
  const std::optional<std::string> extension = path_extension(std::string(path));
  if (extension && zyvocr::base::unicode::asciiLowercased(*extension) == "svg") {
    return render_svg(bytes);
  }
  const Resolution dpi = read_image_dpi(bytes).value_or(Resolution{});
  if (imageio::sniffImageType(bytes) == imageio::ImageType::jpeg) {
    // The bytes are moved only once a usable frame is found, so otherwise the decoder below still
    // gets the whole file.
    if (std::optional<EncodedJpeg> jpeg = jpeg_as_stored(bytes)) {
      jpeg->bytes = std::move(bytes);
      jpeg->dpi = dpi;
      return std::move(*jpeg);
    }
  }
  imageio::StoredPixels pixels;
  try {
    pixels = imageio::ImageSource::fromBytes(std::move(bytes)).decodeAsStored();
  } catch (const imageio::DecodeError& e) {
    throw QuorrelError(QuorrelError::Kind::Image, e.what());
  }
  RawPixels raw;
  raw.width = static_cast<std::uint32_t>(pixels.width);
  raw.height = static_cast<std::uint32_t>(pixels.height);
  raw.dpi = dpi;
  const std::string_view samples(reinterpret_cast<const char*>(pixels.samples.data()), pixels.samples.size());
  if (pixels.hasAlpha) {
    auto [rgb, alpha] = separate_rgb_and_alpha_from_rgba(samples);
    raw.rgb = std::move(rgb);
    raw.alpha = std::move(alpha);
  } else {
    raw.rgb = std::string(samples);
  }
  return raw;
}

}  // namespace quorrel::conversion
