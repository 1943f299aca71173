#include "platform/imageio/context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/imageio/vips_support.h"

namespace zyvocr::platform::imageio {

namespace {

constexpr double kEpsilon = 1e-9;

bool nearZero(double v) { return std::fabs(v) < kEpsilon; }
bool nearInteger(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

int clampToInt(double v, int lo, int hi) {
  if (!(v > lo)) return lo;  // also NaN
  if (v > hi) return hi;
  return static_cast<int>(v);
}

// The bitmap turned so that it maps to device space with positive, axis-aligned scales.
// `swap` exchanges the axes (a quarter turn), `flipX`/`flipY` mirror the result.
Bitmap reoriented(const Bitmap& source, bool swap, bool flipX, bool flipY) {
  const int w = swap ? source.height() : source.width();
  const int h = swap ? source.width() : source.height();
  Bitmap out = *Bitmap::create(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int px = flipX ? w - 1 - x : x;
      const int py = flipY ? h - 1 - y : y;
      const int sx = swap ? py : px;
      const int sy = swap ? px : py;
      std::memcpy(out.pixel(x, y), source.pixel(sx, sy), 4);
    }
  }
  return out;
}

// Calls visit(x, y, point) for every pixel of `target` whose centre, mapped back through `m`,
// falls inside `rect` (edges at the minimum included, at the maximum excluded); `point` is that
// centre in rect's space. Nothing when `m` cannot be inverted.
template <class Visit>
void forEachCoveredPixel(const AffineTransform& m, const base::Rect& rect, const Bitmap& target, Visit visit) {
  const auto inverse = m.inverted();
  if (!inverse) return;
  const base::Point corners[4] = {m.apply({rect.minX(), rect.minY()}), m.apply({rect.maxX(), rect.minY()}),
                                  m.apply({rect.minX(), rect.maxY()}), m.apply({rect.maxX(), rect.maxY()})};
  double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const auto& p : corners) {
    minX = std::fmin(minX, p.x);
    maxX = std::fmax(maxX, p.x);
    minY = std::fmin(minY, p.y);
    maxY = std::fmax(maxY, p.y);
  }
  const int x0 = clampToInt(std::floor(minX), 0, target.width());
  const int x1 = clampToInt(std::ceil(maxX), 0, target.width());
  const int y0 = clampToInt(std::floor(minY), 0, target.height());
  const int y1 = clampToInt(std::ceil(maxY), 0, target.height());
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const base::Point p = inverse->apply({x + 0.5, y + 0.5});
      if (p.x < rect.minX() || p.x >= rect.maxX() || p.y < rect.minY() || p.y >= rect.maxY()) continue;
      visit(x, y, p);
    }
  }
}

// forEachCoveredPixel for a transform without rotation or shear, by whole row spans: there the
// centre test of a column does not depend on the row (and the other way round), so the covered
// pixels form one rectangle, found with the same test. Calls visit(y, x0, x1) for each covered row
// with the covered columns [x0, x1). Answers false, visiting nothing, for any other transform.
template <class Visit>
bool forEachCoveredSpan(const AffineTransform& m, const base::Rect& rect, const Bitmap& target, Visit visit) {
  if (m.b != 0 || m.c != 0) return false;
  const auto inverse = m.inverted();
  if (!inverse) return true;
  const base::Point corner0 = m.apply({rect.minX(), rect.minY()});
  const base::Point corner1 = m.apply({rect.maxX(), rect.maxY()});
  const int x0 = clampToInt(std::floor(std::fmin(corner0.x, corner1.x)), 0, target.width());
  const int x1 = clampToInt(std::ceil(std::fmax(corner0.x, corner1.x)), 0, target.width());
  const int y0 = clampToInt(std::floor(std::fmin(corner0.y, corner1.y)), 0, target.height());
  const int y1 = clampToInt(std::ceil(std::fmax(corner0.y, corner1.y)), 0, target.height());
  int firstX = x1, endX = x0;
  for (int x = x0; x < x1; ++x) {
    const double u = inverse->apply({x + 0.5, y0 + 0.5}).x;
    if (u < rect.minX() || u >= rect.maxX()) continue;
    firstX = std::min(firstX, x);
    endX = x + 1;
  }
  if (firstX >= endX) return true;
  for (int y = y0; y < y1; ++y) {
    const double v = inverse->apply({x0 + 0.5, y + 0.5}).y;
    if (v < rect.minY() || v >= rect.maxY()) continue;
    visit(y, firstX, endX);
  }
  return true;
}

void blit(Bitmap& destination, const Bitmap& source, int originX, int originY) {
  const int x0 = std::max(0, originX);
  const int x1 = std::min(destination.width(), originX + source.width());
  if (x0 >= x1) return;
  for (int y = std::max(0, originY); y < std::min(destination.height(), originY + source.height()); ++y) {
    std::memcpy(destination.pixel(x0, y), source.pixel(x0 - originX, y - originY),
                static_cast<std::size_t>(x1 - x0) * 4);
  }
}

// Bilinear sample of premultiplied pixels at continuous source position (u, v) (bottom-left,
// pixel centres at half integers); pixels outside count as transparent.
void sampleBilinear(const Bitmap& source, double u, double v, std::uint8_t* out) {
  const double fx = u - 0.5;
  const double fy = v - 0.5;
  const double x0f = std::floor(fx);
  const double y0f = std::floor(fy);
  const double tx = fx - x0f;
  const double ty = fy - y0f;
  const int x0 = static_cast<int>(x0f);
  const int y0 = static_cast<int>(y0f);
  double acc[4] = {0, 0, 0, 0};
  for (int dy = 0; dy <= 1; ++dy) {
    for (int dx = 0; dx <= 1; ++dx) {
      const int x = x0 + dx;
      const int y = y0 + dy;
      if (x < 0 || y < 0 || x >= source.width() || y >= source.height()) continue;
      const double weight = (dx != 0 ? tx : 1 - tx) * (dy != 0 ? ty : 1 - ty);
      const std::uint8_t* p = source.pixel(x, y);
      for (int k = 0; k < 4; ++k) acc[k] += weight * p[k];
    }
  }
  for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(std::clamp(std::round(acc[k]), 0.0, 255.0));
}

}  // namespace

std::optional<Bitmap> resampled(const Bitmap& source, std::int64_t width, std::int64_t height) {
  auto out = Bitmap::create(width, height);
  if (!out) return std::nullopt;
  if (width == source.width() && height == source.height()) {
    std::memcpy(out->bytes().data(), source.bytes().data(), source.bytes().size());
    return out;
  }
  const auto* vips = detail::vips();
  if (vips == nullptr) return std::nullopt;
  VipsImage* in = vips->vips_image_new_from_memory(source.bytes().data(), source.bytes().size(), source.width(),
                                                   source.height(), 4, VIPS_FORMAT_UCHAR);
  if (in == nullptr) {
    vips->vips_error_clear();
    return std::nullopt;
  }
  detail::VipsPtr input(in);
  VipsImage* scaled = nullptr;
  const double hscale = static_cast<double>(width) / source.width();
  const double vscale = static_cast<double>(height) / source.height();
  if (vips->vips_resize(in, &scaled, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) {
    vips->vips_error_clear();
    return std::nullopt;
  }
  detail::VipsPtr result(scaled);
  VipsImage* sized = nullptr;
  // Rounding inside the resampler may leave a side one pixel off; pad or crop to the exact size.
  if (vips->vips_gravity(scaled, &sized, VIPS_COMPASS_DIRECTION_SOUTH_WEST, static_cast<int>(width),
                         static_cast<int>(height), "extend", VIPS_EXTEND_COPY, nullptr) != 0) {
    vips->vips_error_clear();
    return std::nullopt;
  }
  result.reset(sized);
  std::size_t length = 0;
  std::unique_ptr<void, decltype(vips->g_free)> raw(vips->vips_image_write_to_memory(sized, &length), vips->g_free);
  if (raw == nullptr || length != out->bytes().size()) {
    vips->vips_error_clear();
    return std::nullopt;
  }
  std::memcpy(out->bytes().data(), raw.get(), length);
  // The filter may overshoot; keep every component within its alpha (valid premultiplied data).
  auto bytes = out->bytes();
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    for (std::size_t k = 0; k < 3; ++k) bytes[i + k] = std::min(bytes[i + k], bytes[i + 3]);
  }
  return out;
}

void Context::fill(const base::Rect& rect) {
  const auto& [r, g, b, a] = state_.fill;
  const double alpha = std::clamp(a, 0.0, 1.0);
  const std::uint8_t pa = static_cast<std::uint8_t>(std::round(alpha * 255));
  const std::uint8_t colour[4] = {static_cast<std::uint8_t>(std::round(std::clamp(r, 0.0, 1.0) * alpha * 255)),
                                  static_cast<std::uint8_t>(std::round(std::clamp(g, 0.0, 1.0) * alpha * 255)),
                                  static_cast<std::uint8_t>(std::round(std::clamp(b, 0.0, 1.0) * alpha * 255)), pa};
  const unsigned keep = 255U - pa;
  const auto blend = [&](std::uint8_t* p) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(colour[k] + (p[k] * keep + 127U) / 255U);
  };
  // Page backgrounds and boxes: whole spans at memory speed.
  const bool filledSpans = forEachCoveredSpan(state_.ctm, rect, bitmap_, [&](int y, int x0, int x1) {
    std::uint8_t* p = bitmap_.pixel(x0, y);
    const std::size_t count = static_cast<std::size_t>(x1 - x0);
    if (pa != 255) {
      for (std::size_t i = 0; i < count; ++i) blend(p + 4 * i);
    } else if (colour[0] == colour[1] && colour[1] == colour[2] && colour[2] == colour[3]) {
      std::memset(p, colour[0], count * 4);
    } else {
      for (std::size_t i = 0; i < count; ++i) std::memcpy(p + 4 * i, colour, 4);
    }
  });
  if (filledSpans) return;
  forEachCoveredPixel(state_.ctm, rect, bitmap_, [&](int x, int y, base::Point) { blend(bitmap_.pixel(x, y)); });
}

void Context::drawImageCopy(const Bitmap& image, const base::Rect& rect) {
  if (rect.width == 0 || rect.height == 0) return;
  // Source pixel space (bottom-left, continuous) to device space.
  const AffineTransform toUser{rect.width / image.width(), 0, 0, rect.height / image.height(), rect.x, rect.y};
  const AffineTransform m = state_.ctm.after(toUser);

  const bool straight = nearZero(m.b) && nearZero(m.c);
  const bool quarter = nearZero(m.a) && nearZero(m.d);
  if (straight || quarter) {
    // Device x depends on one source axis and device y on the other: reorder pixels exactly,
    // then scale only when the size changes.
    const double sx = straight ? m.a : m.c;  // device x per unit of the source axis feeding x
    const double sy = straight ? m.d : m.b;
    const bool flipX = sx < 0;
    const bool flipY = sy < 0;
    const Bitmap* oriented = &image;
    std::optional<Bitmap> turned;
    if (quarter || flipX || flipY) {
      turned = reoriented(image, quarter, flipX, flipY);
      oriented = &*turned;
    }
    const base::Point p0 = m.apply({0, 0});
    const base::Point p1 = m.apply({static_cast<double>(image.width()), static_cast<double>(image.height())});
    const double left = std::fmin(p0.x, p1.x);
    const double right = std::fmax(p0.x, p1.x);
    const double bottom = std::fmin(p0.y, p1.y);
    const double top = std::fmax(p0.y, p1.y);
    const double ix = std::round(left);
    const double iy = std::round(bottom);
    const double w = std::round(right) - ix;
    const double h = std::round(top) - iy;
    if (w <= 0 || h <= 0 || std::fabs(ix) > 1e9 || std::fabs(iy) > 1e9) return;
    if (w == oriented->width() && h == oriented->height()) {
      blit(bitmap_, *oriented, static_cast<int>(ix), static_cast<int>(iy));
      return;
    }
    if (nearInteger(left) && nearInteger(bottom)) {
      if (auto scaled = resampled(*oriented, static_cast<std::int64_t>(w), static_cast<std::int64_t>(h))) {
        blit(bitmap_, *scaled, static_cast<int>(ix), static_cast<int>(iy));
        return;
      }
    }
  }

  // Any other transform: map each device pixel back into the source.
  const base::Rect source{0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())};
  forEachCoveredPixel(m, source, bitmap_, [&](int x, int y, base::Point s) {
    sampleBilinear(image, s.x, s.y, bitmap_.pixel(x, y));
  });
}

}  // namespace zyvocr::platform::imageio
