// What a screenshot's pixels show: whether they are all one colour, and the solid rectangles and
// lines among them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorrel::screenshots {

// A solid rectangle or line of one colour, in page units (points times the user unit) from the
// top-left corner.
struct ScreenshotRect {
  std::string color;  // "ff" and six lower-case hexadecimal digits: red, green, blue
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool is_line = false;
};

// Whether `rgba` holds at least width × height pixels (4 bytes each) of one red-green-blue value
// (alpha ignored). False for an empty size or too few bytes.
bool is_solid_fill(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

// The solid rectangles (filled boxes) and lines of any colour but white in the pixels, scanned
// from the top row, each row from the left. The shortest side a shape needs is 1/200 of the
// bitmap's height, at least 3 pixels (2 on bitmaps lower than 600 pixels). Positions and sizes are
// scaled onto a page of `page_width` × `page_height`. Nothing for too few bytes.
std::vector<ScreenshotRect> find_solid_rects(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height, float page_width, float page_height);

}  // namespace quorrel::screenshots
