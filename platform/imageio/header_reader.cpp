// Header-only reads of PNG, JPEG and TIFF: pixel size, resolution and orientation.
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

#include "platform/imageio/image_source.h"

namespace zyvocr::platform::imageio {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Big-endian read with no bounds check, so the caller must know that four bytes exist at `at`.
// Each byte is widened before shifting, because a byte of 0x80 or more promoted to int would run
// into the sign bit when shifted by 24.
std::uint32_t be32(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
std::uint16_t be16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }

// A TIFF structure (a TIFF file, or the body of an EXIF block): the fields of IFD 0 we need.
struct TiffFields {
  std::optional<std::int64_t> width, height;
  std::optional<int> orientation;
  std::optional<double> xResolution, yResolution;
  int resolutionUnit = 2;  // inches unless stated
};

// Offsets inside the structure count from its own first byte, so an EXIF body must be passed
// without its "Exif" prefix. A bad header gives nothing, while a bad entry merely leaves its field
// unset.
std::optional<TiffFields> readTiffIfd0(Bytes t) {
  if (t.size() < 8) return std::nullopt;
  // "II" means little-endian and "MM" big-endian; every later number is read through u16 and u32,
  // which follow this choice.
  const bool little = t[0] == 'I' && t[1] == 'I';
  if (!little && !(t[0] == 'M' && t[1] == 'M')) return std::nullopt;
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return little ? static_cast<std::uint32_t>(t[at] | t[at + 1] << 8) : be16(t, at);
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? static_cast<std::uint32_t>(t[at]) | static_cast<std::uint32_t>(t[at + 1]) << 8 |
                        static_cast<std::uint32_t>(t[at + 2]) << 16 | static_cast<std::uint32_t>(t[at + 3]) << 24
                  : be32(t, at);
  };
  if (u16(2) != 42) return std::nullopt;
  const std::size_t ifd = u32(4);
  if (ifd + 2 > t.size()) return std::nullopt;
  const std::size_t count = u16(ifd);
  TiffFields fields;
  std::set<std::uint32_t> seen;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + i * 12;
    // An entry list that is cut short ends the loop, and the fields read so far are kept.
    if (entry + 12 > t.size()) break;
    const std::uint32_t tag = u16(entry);
    // A repeated tag is ignored, as the decoder (libtiff) ignores it: the first one counts.
    if (!seen.insert(tag).second) continue;
    const std::uint32_t type = u16(entry + 2);
    // Types 3 (SHORT) and 4 (LONG) fit into the entry's four value bytes. A SHORT sits in the
    // first two of them in either byte order, so both are read at entry + 8.
    auto integer = [&]() -> std::optional<std::uint32_t> {
      if (type == 3) return u16(entry + 8);
      if (type == 4) return u32(entry + 8);
      return std::nullopt;
    };
    auto rational = [&]() -> std::optional<double> {
      if (type != 5) return std::nullopt;
      // A rational takes eight bytes and cannot fit in the entry, which holds its offset instead.
      // For example, 3000000 over 10000 gives 300.
      const std::size_t at = u32(entry + 8);
      if (at + 8 > t.size()) return std::nullopt;
      const std::uint32_t num = u32(at);
      const std::uint32_t den = u32(at + 4);
      if (den == 0) return std::nullopt;
      return static_cast<double>(num) / den;
    };
    switch (tag) {
      case 256: if (auto v = integer()) fields.width = *v; break;
      case 257: if (auto v = integer()) fields.height = *v; break;
      // Values outside 1 to 8 leave the orientation unset, so callers never see an invalid one.
      case 274: if (auto v = integer(); v && *v >= 1 && *v <= 8) fields.orientation = static_cast<int>(*v); break;
      case 282: fields.xResolution = rational(); break;
      case 283: fields.yResolution = rational(); break;
      case 296: if (auto v = integer()) fields.resolutionUnit = static_cast<int>(*v); break;
      default: break;
    }
  }
  return fields;
}

// Resolution in dots per inch from TIFF fields; unit 1 (no absolute unit) states none.
void tiffDensity(const TiffFields& f, ImageProperties& p) {
  if (f.resolutionUnit != 2 && f.resolutionUnit != 3) return;
  // Dots per centimetre become dots per inch, so 100 per centimetre gives 254.
  const double factor = f.resolutionUnit == 3 ? 2.54 : 1.0;
  if (f.xResolution) p.dpiWidth = *f.xResolution * factor;
  if (f.yResolution) p.dpiHeight = *f.yResolution * factor;
}

std::optional<ImageProperties> readPng(Bytes b) {
  // 33 bytes are the 8-byte signature plus a whole IHDR chunk (length, type, 13 bytes of data,
  // CRC), which makes the fixed reads at 16 and 20 valid.
  if (b.size() < 33 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  ImageProperties p;
  p.pixelWidth = be32(b, 16);
  p.pixelHeight = be32(b, 20);
  std::size_t at = 8;
  // A chunk has 12 bytes around its data: length, type and CRC. The loop condition guarantees
  // them, so the subtraction below cannot wrap around.
  while (at + 12 <= b.size()) {
    const std::size_t length = be32(b, at);
    const std::string_view type(reinterpret_cast<const char*>(b.data() + at + 4), 4);
    if (length > b.size() - at - 12) break;
    const Bytes data = b.subspan(at + 8, length);
    // Unit 1 is pixels per metre, and an inch is 0.0254 m: 2835 per metre gives about 72 dpi. With
    // another unit the values are only an aspect ratio, so no resolution is stated.
    if (type == "pHYs" && length >= 9 && data[8] == 1) {
      p.dpiWidth = be32(data, 0) * 0.0254;
      p.dpiHeight = be32(data, 4) * 0.0254;
    } else if (type == "eXIf") {
      if (auto f = readTiffIfd0(data)) p.orientation = f->orientation;
    } else if (type == "IDAT" || type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  return p;
}

}  // namespace

// Every chunk from the signature on lies inside the bytes, up to and including IEND.
bool pngReachesEnd(std::span<const std::uint8_t> b) {
  std::size_t at = 8;
  while (at + 12 <= b.size()) {
    const std::size_t length = be32(b, at);
    if (length > b.size() - at - 12) return false;
    if (std::memcmp(b.data() + at + 4, "IEND", 4) == 0) return true;
    at += 12 + length;
  }
  return false;
}

namespace {

// Walks the marker segments after the two-byte start marker and stops at the frame header, so only
// EXIF and JFIF data placed before it count. Without a frame size the result is nothing, whatever
// else was found.
std::optional<ImageProperties> readJpeg(Bytes b) {
  ImageProperties p;
  bool haveSize = false;
  std::optional<TiffFields> exif;
  std::optional<std::pair<double, double>> jfif;
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    // A marker may be preceded by extra 0xFF fill bytes; stepping one byte lets the last 0xFF pair
    // with the real marker code.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // These markers stand alone, with no length field to skip by.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker, so the payload is length - 2 and the
    // next segment starts at + 2 + length.
    const std::size_t length = be16(b, at + 2);
    if (length < 2 || at + 2 + length > b.size()) break;
    const Bytes data = b.subspan(at + 4, length - 2);
    // C4, C8 and CC lie in the frame header range but are not frame headers: C4 holds Huffman
    // tables, for instance. The payload of a real one is precision, height, then width.
    const bool sof = (marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof && data.size() >= 5) {
      p.pixelHeight = be16(data, 1);
      p.pixelWidth = be16(data, 3);
      haveSize = true;
      break;
    }
    if (marker == 0xE0 && data.size() >= 12 && std::memcmp(data.data(), "JFIF\0", 5) == 0) {
      const int units = data[7];
      const double x = be16(data, 8);
      const double y = be16(data, 10);
      // Units 0 give only an aspect ratio and leave jfif unset, so an EXIF resolution can still be
      // used.
      if (units == 1) jfif = {x, y};
      if (units == 2) jfif = {x * 2.54, y * 2.54};
    }
    // The first EXIF block that parses is kept; one that fails leaves exif empty, so a later block
    // gets its chance.
    if (marker == 0xE1 && data.size() > 6 && std::memcmp(data.data(), "Exif\0\0", 6) == 0 && !exif) {
      exif = readTiffIfd0(data.subspan(6));
    }
    if (marker == 0xDA) break;
    at += 2 + length;
  }
  if (!haveSize) return std::nullopt;
  if (exif) {
    p.orientation = exif->orientation;
    tiffDensity(*exif, p);
  }
  // Applied after EXIF on purpose: when both state a resolution, JFIF wins, while the orientation
  // still comes from EXIF.
  if (jfif) {
    p.dpiWidth = jfif->first;
    p.dpiHeight = jfif->second;
  }
  return p;
}

std::optional<ImageProperties> readTiff(Bytes b) {
  auto f = readTiffIfd0(b);
  // Both sides are required here, unlike in an EXIF block, where the size comes from the enclosing
  // file.
  if (!f || !f->width || !f->height) return std::nullopt;
  ImageProperties p;
  p.pixelWidth = *f->width;
  p.pixelHeight = *f->height;
  p.orientation = f->orientation;
  tiffDensity(*f, p);
  return p;
}

}  // namespace

std::optional<ImageProperties> readHeaderProperties(ImageType type, std::span<const std::uint8_t> bytes) {
  switch (type) {
    case ImageType::png: return readPng(bytes);
    case ImageType::jpeg: return readJpeg(bytes);
    case ImageType::tiff: return readTiff(bytes);
    default: return std::nullopt;
  }
}

}  // namespace zyvocr::platform::imageio
