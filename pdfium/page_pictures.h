// What a page draws besides text: its image objects (placement, pixel size, rotation, metadata and
// stream bytes), its vector paths in viewport space, and the boxes of its dark filled shapes. The
// readers are members of Page (page.h); these are the records they return.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pdfium/page_object.h"
#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

using ByteBuffer = std::vector<std::uint8_t>;

// One image object drawn directly by the page's content.
struct ImageObjectInfo {
  // Ordinal among the page's top-level image objects, counting every one met (also those left
  // out of the list); the index render_image_object takes.
  std::uint64_t index = 0;
  // The object's box in viewport space (top-left corner and size).
  float x = 0, y = 0, width = 0, height = 0;
  // Pixel size, rotation in degrees (0 <= rotation < 360), bits per pixel and PDFium's colour
  // space code; all 0 when the data was not asked for or could not be read.
  std::uint32_t pixel_width = 0, pixel_height = 0;
  float rotation = 0;
  std::uint32_t bits_per_pixel = 0;
  std::int32_t colorspace = 0;
  // The stream's bytes as stored (undecoded).
  std::optional<ByteBuffer> data;
  // A DCT-encoded image whose bytes form one complete JPEG file: that file.
  std::optional<ByteBuffer> jpeg_data;
};

struct ImageObjects {
  std::vector<ImageObjectInfo> images;
  // Images whose bounds, or (with data) both pixel-size reads, failed.
  std::uint32_t unreadable = 0;
};

// One segment of a path in viewport space. A Bézier curve's control points come as consecutive
// BezierTo segments.
struct PathSegment {
  float x = 0, y = 0;
  PathSegmentKind kind = PathSegmentKind::MoveTo;
  // The segment closes its subpath.
  bool close = false;
};

// One path object, drawn directly or inside form objects, in viewport space.
struct PathObject {
  std::vector<PathSegment> segments;
  // Bounding box: minimum and maximum corner.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float stroke_width = 0;
  // Packed colours (red in the lowest byte, alpha in the highest); none when PDFium cannot tell.
  std::optional<std::uint32_t> stroke_color;
  std::optional<std::uint32_t> fill_color;
  bool stroked = false;
  bool filled = false;
};

// The box of a dark filled shape: x and width as in page space, y measured downward from the top
// of the page (page height − top). Not in viewport space: view box offsets, rotation and user
// unit are not applied.
struct FilledShapeBox {
  float x = 0, y = 0, width = 0, height = 0;
};

// An image box (x, y, width, height) in viewport space.
struct ImageBox {
  float x = 0, y = 0, width = 0, height = 0;
};

// Forms nested deeper than this (the outermost at depth 0) are not looked into by path_objects.
inline constexpr int kMaxPathFormDepth = 5;
// The same for filled_path_bounds.
inline constexpr int kMaxFilledShapeFormDepth = 3;

// The bytes of an image object's stream: with its filters applied (`decoded`) or as stored. None
// when PDFium has none or the read fails.
std::optional<ByteBuffer> image_object_data(const PageObject& object, bool decoded);

}  // namespace quorrel::pdfium
