// Where a recognised word lies on its page: raster pixels to page points, the page's skew undone,
// the word's quarter-turn rotation and the font size its box implies.
#pragma once

#include <optional>

#include "quorrel/ocr/ocr_engine.h"
#include "quorrel/types/rect.h"

namespace quorrel::ocr_merge {

struct WordGeometry {
  types::Rect box;     // page points, top-left origin
  float rotation = 0;  // 0, 90, 180 or 270
  float fontSize = 0;
};

// Degrees per radian and radians per degree, as single-precision constants.
inline constexpr float kDegreesPerRadian = 57.2957795130823208767981548141051703f;
inline constexpr float kRadiansPerDegree = 0.0174532925199432957692369076848861271f;

// Rotates (x, y) about (cx, cy) by `radians` (clockwise on a y-down page for a positive angle).
void rotate_about(float& x, float& y, float cx, float cy, float radians);

// The geometry of `word` rendered at `scale` points per pixel on a page of the given size whose
// skew (degrees) is undone about the page centre. Nothing when the coordinates the word is placed
// by (its polygon when it has one, else its box) are not finite, its box is inverted, or the
// resulting box is not finite: such a word cannot be placed.
std::optional<WordGeometry> word_geometry(const ocr::OcrResult& word, float scale, std::optional<float> skew,
                                          float pageWidth, float pageHeight);

// The coordinates the word is placed by are finite and its box is not inverted.
bool has_usable_coordinates(const ocr::OcrResult& word);

}  // namespace quorrel::ocr_merge
