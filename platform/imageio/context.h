// A drawing context over one of our bitmaps, in the manner of a Core Graphics bitmap context:
// user space starts as device pixels with the origin at the bottom left, a current transform
// maps user space to device space, and graphics states can be saved and restored.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/geometry/geometry.h"
#include "platform/imageio/affine_transform.h"
#include "platform/imageio/bitmap.h"

namespace zyvocr::platform::imageio {

enum class InterpolationQuality { none, low, high };

class Context {
 public:
  explicit Context(Bitmap& bitmap) : bitmap_(bitmap) {}

  Bitmap& bitmap() { return bitmap_; }
  const AffineTransform& ctm() const { return state_.ctm; }

  void saveGState() { saved_.push_back(state_); }
  void restoreGState() {
    if (saved_.empty()) return;
    state_ = saved_.back();
    saved_.pop_back();
  }

  void translateBy(double x, double y) { state_.ctm = state_.ctm.after(AffineTransform::translation(x, y)); }
  void scaleBy(double sx, double sy) { state_.ctm = state_.ctm.after(AffineTransform::scale(sx, sy)); }
  // Counter-clockwise by `radians` (user space is y-up).
  void rotateBy(double radians) { state_.ctm = state_.ctm.after(AffineTransform::rotation(radians)); }
  void concatenate(const AffineTransform& t) { state_.ctm = state_.ctm.after(t); }

  void setInterpolationQuality(InterpolationQuality q) { state_.interpolation = q; }
  // Straight (not premultiplied) RGBA components in 0…1.
  void setFillColor(double r, double g, double b, double a) { state_.fill = {r, g, b, a}; }

  // Fills the rectangle (in user space) with the fill colour, source over.
  void fill(const base::Rect& rect);

  // Draws the whole bitmap into the rectangle (in user space), replacing the pixels it covers
  // (the "copy" compositing operation).
  void drawImageCopy(const Bitmap& image, const base::Rect& rect);

 private:
  struct State {
    AffineTransform ctm;
    InterpolationQuality interpolation = InterpolationQuality::high;
    std::array<double, 4> fill{0, 0, 0, 1};
  };
  Bitmap& bitmap_;
  State state_;
  std::vector<State> saved_;
};

// Scales a premultiplied bitmap to exactly width × height pixels with a high-quality filter.
// Nothing when the size is not allowed.
std::optional<Bitmap> resampled(const Bitmap& source, std::int64_t width, std::int64_t height);

}  // namespace zyvocr::platform::imageio
