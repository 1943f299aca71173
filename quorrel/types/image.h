// The images of a page: `ImageRef`, one image object as extraction lists it (with its stream bytes
// until images have been extracted), and `ExtractedImage`, the file bytes of one image, a JPEG
// stream as found or a PNG rendering, with the image it repeats when it is a duplicate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/types/rect.h"

namespace quorrel::types {

using ByteBuffer = std::vector<std::uint8_t>;
// Bytes shared by an extracted image, its duplicates and the duplicate cache; never changed.
using SharedBytes = std::shared_ptr<const ByteBuffer>;

struct ImageRef {
  std::string id;      // "p{page}_{n}", n counting the page's listed images from 1
  std::string format;  // "jpg" when the image is a complete JPEG stream, else "png"
  // The complete JPEG file and the stream's raw bytes; released once images are extracted.
  std::optional<ByteBuffer> jpegData;
  std::optional<ByteBuffer> data;
  Rect bbox;
  std::uint64_t objectIndex = 0;  // the ordinal among the page's image objects, for rendering
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;
  float rotation = 0;  // degrees, 0 <= rotation < 360
  std::uint32_t bitsPerPixel = 0;
  std::int32_t colorspace = 0;  // PDFium's colour-space code
};

struct ExtractedImage {
  std::string id;      // the reference's id
  std::string name;    // "img_{id}.{format}"
  std::string format;  // "jpg" or "png"
  std::optional<std::string> path;         // set by whoever writes the file
  std::optional<std::string> duplicateOf;  // the id of the earlier image whose data this repeats
  SharedBytes bytes;                       // the JPEG stream or the PNG file
  Rect bbox;
  std::uint32_t page = 0;
  std::uint32_t width = 0;  // the reference's pixel size, not the size of a rendering
  std::uint32_t height = 0;
  float rotation = 0;
};

}  // namespace quorrel::types
