/*
 * Recognises image content by its leading bytes and relates image types, type identifiers and file
 * extensions to each other. Sniffing yields an ImageType, which typeIdentifier turns into a string
 * that conformsTo can compare. The extension lookup is a separate route to such strings and never
 * looks at content. The identifiers are repeated as literals in the table, the switch and
 * conformsTo, so a new image type has to be spelled alike in all three.
 */
#include "platform/imageio/image_type.h"
#include "base/unicode/case.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace zyvocr::platform::imageio {

namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t offset = 0) {
  if (bytes.size() < offset + magic.size()) return false;
  return std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

// Keys must be lowercase and without a dot, because the lookup lowercases its input and then
// compares exactly. Non-image types are listed too, so a hit does not mean the file can be
// decoded.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kExtensionTypes{{
    {"png", "public.png"},
    {"jpg", "public.jpeg"},
    {"jpeg", "public.jpeg"},
    {"jpe", "public.jpeg"},
    {"gif", "com.compuserve.gif"},
    {"bmp", "com.microsoft.bmp"},
    {"tif", "public.tiff"},
    {"tiff", "public.tiff"},
    {"webp", "org.webmproject.webp"},
    {"jp2", "public.jpeg-2000"},
    {"j2k", "public.jpeg-2000"},
    {"jpf", "public.jpeg-2000"},
    {"heic", "public.heic"},
    {"heif", "public.heif"},
    {"pdf", "com.adobe.pdf"},
    {"svg", "public.svg-image"},
    {"txt", "public.plain-text"},
    {"json", "public.json"},
    {"zip", "public.zip-archive"},
    {"html", "public.html"},
}};

}  // namespace

std::string_view typeIdentifier(ImageType type) {
  switch (type) {
    case ImageType::png: return "public.png";
    case ImageType::jpeg: return "public.jpeg";
    case ImageType::gif: return "com.compuserve.gif";
    case ImageType::bmp: return "com.microsoft.bmp";
    case ImageType::tiff: return "public.tiff";
    case ImageType::webp: return "org.webmproject.webp";
    case ImageType::jpeg2000: return "public.jpeg-2000";
    case ImageType::heic: return "public.heic";
    case ImageType::heif: return "public.heif";
  }
  return "public.data";
}

// Bytes too short for a signature simply fail to match it, so empty input gives nothing.
std::optional<ImageType> sniffImageType(std::span<const std::uint8_t> head) {
  if (startsWith(head, "\x89PNG\r\n\x1a\n")) return ImageType::png;
  if (startsWith(head, "\xff\xd8\xff")) return ImageType::jpeg;
  if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) return ImageType::gif;
  // The explicit lengths matter: a view made from a plain literal ends at its first zero byte,
  // which would reduce the second signature to "MM".
  if (startsWith(head, std::string_view("II*\0", 4)) || startsWith(head, std::string_view("MM\0*", 4))) return ImageType::tiff;
  // RIFF is a container shared with other formats; bytes 4 to 7 hold a size, and the form name
  // follows at 8.
  if (startsWith(head, "RIFF") && startsWith(head, "WEBP", 8)) return ImageType::webp;
  if (startsWith(head, std::string_view("\0\0\0\x0cjP  \r\n\x87\n", 12)) || startsWith(head, "\xff\x4f\xff\x51")) {
    return ImageType::jpeg2000;
  }
  // BMP: "BM", then a header size the Windows and OS/2 variants use.
  if (startsWith(head, "BM") && head.size() >= 18) {
    // The little-endian header size follows the 14-byte file header: bytes 28 00 00 00 (hex) give
    // 40. Checking it keeps text that merely starts with "BM" from passing.
    const std::uint32_t dib = static_cast<std::uint32_t>(head[14]) | static_cast<std::uint32_t>(head[15]) << 8 |
                              static_cast<std::uint32_t>(head[16]) << 16 | static_cast<std::uint32_t>(head[17]) << 24;
    if (dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124) return ImageType::bmp;
  }
  // ISO base media file with an image brand.
  if (startsWith(head, "ftyp", 4) && head.size() >= 12) {
    // Only the major brand is examined. A file that names an image brand just among its compatible
    // brands is not recognised.
    const std::string_view brand(reinterpret_cast<const char*>(head.data() + 8), 4);
    if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" || brand == "hevx") {
      return ImageType::heic;
    }
    if (brand == "mif1" || brand == "msf1" || brand == "heif") return ImageType::heif;
  }
  return std::nullopt;
}

std::optional<ImageType> sniffImageType(std::string_view head) {
  return sniffImageType(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
}

// Matching ignores ASCII case, so "JPG" gives "public.jpeg". An unknown extension still gets an
// identifier, "xyz" becoming "dyn.extension.xyz", which conforms only to itself, public.data and
// public.item.
std::optional<std::string> typeIdentifierForExtension(std::string_view extension) {
  if (extension.empty()) return std::nullopt;
  const std::string lower = base::unicode::asciiLowercased(extension);
  for (const auto& [ext, type] : kExtensionTypes) {
    if (ext == lower) return std::string(type);
  }
  return "dyn.extension." + lower;
}

// Identifiers are compared exactly, case included. HEIC and HEIF do not conform to one another;
// public.heif-standard is the type that covers both.
bool conformsTo(std::string_view type, std::string_view toType) {
  if (type == toType) return true;
  if (toType == "public.data" || toType == "public.item") return true;
  const bool isImage = type == "public.png" || type == "public.jpeg" || type == "com.compuserve.gif" ||
                       type == "com.microsoft.bmp" || type == "public.tiff" || type == "org.webmproject.webp" ||
                       type == "public.jpeg-2000" || type == "public.heic" || type == "public.heif";
  if (toType == "public.image") return isImage;
  if (toType == "public.heif-standard") return type == "public.heic" || type == "public.heif";
  return false;
}

}  // namespace zyvocr::platform::imageio
