/*
 * Turns a page size into a render scale and a whole-pixel raster size within the limits. Both
 * scale and pixelSize pass their products through boundedPixelSize, so the same rounding and
 * refusals apply to each.
 */
#include "ZyvOCRHelper/pdf-writer/raster_policy.h"

#include <algorithm>
#include <cmath>

namespace zyvocr::ZyvOCRPdfRasterPolicy {

// The order of operations below is part of the contract: the documented sizes (A4 at scale 2 comes
// to 1190 x 1682) depend on these exact double operations, without contraction into FMA.

std::optional<base::Size> boundedPixelSize(base::Size wanted) {
  const double w = wanted.width;
  const double h = wanted.height;
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return std::nullopt;
  const double area = w * h;
  // Two finite sides can still multiply to infinity, as 1e200 by 1e200 does.
  if (!std::isfinite(area)) return std::nullopt;
  // The tightest limit wins, and 1.0 prevents enlarging: 20000 x 10000 gives 0.819 by side and
  // 0.2896 by area, hence 5792 x 2896.
  const double factor = std::min({static_cast<double>(maximumDimension) / std::max(w, h),
                                  std::sqrt(static_cast<double>(maximumPixels) / area), 1.0});
  const double width = std::max(std::floor(w * factor), 1.0);
  const double height = std::max(std::floor(h * factor), 1.0);
  if (width * height > static_cast<double>(maximumPixels)) return std::nullopt;
  return base::Size{width, height};
}

std::optional<double> scale(base::Size pageSize, std::optional<double> sourceScale, double fallbackScale) {
  const double w = pageSize.width;
  const double h = pageSize.height;
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return std::nullopt;
  double s = sourceScale.value_or(fallbackScale);
  if (!std::isfinite(s) || !(s > 0)) return std::nullopt;
  s = std::min(s, maximumScale);
  const auto bounded = boundedPixelSize({w * s, h * s});
  if (!bounded) return std::nullopt;
  // Flooring makes the two ratios differ, and the smaller one fits both sides. For 595.28 x 841.89
  // at 2, the bounded 1190 x 1683 gives 1.99906 from the width, which pixelSize then floors to a
  // height of 1682.
  const double heightRatio = bounded->height / h;
  const double widthRatio = bounded->width / w;
  return heightRatio < widthRatio ? heightRatio : widthRatio;
}

std::optional<base::Size> pixelSize(base::Size pageSize, std::optional<double> sourceScale, double fallbackScale) {
  const auto s = scale(pageSize, sourceScale, fallbackScale);
  if (!s) return std::nullopt;
  return boundedPixelSize({pageSize.width * *s, pageSize.height * *s});
}

}  // namespace zyvocr::ZyvOCRPdfRasterPolicy
