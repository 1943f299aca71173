/*
 * Builds the matrix that centres a page box in a target rectangle, turned clockwise by the page's
 * rotation plus the caller's and shrunk to fit where needed.
 */
#include "platform/pdfkit/drawing_transform.h"

#include <algorithm>
#include <cmath>

namespace zyvocr::platform::pdfkit {

using imageio::AffineTransform;

int normalizedRotation(long long degrees) {
  // The remainder keeps the sign of `degrees`, so -90 stays -90 here and becomes 270 below.
  const long long r = degrees % 360;
  return static_cast<int>(r < 0 ? r + 360 : r);
}

imageio::AffineTransform pdfPageDrawingTransform(const base::Rect& mediaBox, int pageRotation, const base::Rect& rect,
                                                 int rotate, bool preserveAspectRatio) {
  // Widened before adding, so two large angles cannot overflow int.
  const int total = normalizedRotation(static_cast<long long>(pageRotation) + rotate);
  // Angles between quarter turns round down: 135 counts as one turn.
  const int quarterTurns = total / 90;
  const double w = std::fabs(mediaBox.width);
  const double h = std::fabs(mediaBox.height);
  const bool swapped = quarterTurns % 2 == 1;
  const double rw = swapped ? h : w;
  const double rh = swapped ? w : h;

  double sx = 1;
  double sy = 1;
  // A page without area keeps scale 1, which avoids dividing by zero.
  if (rw > 0 && rh > 0) {
    const double fitX = std::fabs(rect.width) / rw;
    const double fitY = std::fabs(rect.height) / rh;
    if (preserveAspectRatio) {
      // Capped at 1, so a small page is never enlarged. A 600 by 800 page turned once measures 800
      // by 600; in a 400 by 600 rectangle the fits are 0.5 and 1, giving 0.5 for both axes.
      sx = sy = std::fmin(1.0, std::fmin(fitX, fitY));
    } else {
      sx = std::fmin(1.0, fitX);
      sy = std::fmin(1.0, fitY);
    }
  }

  // Clockwise quarter turns in a y-up space, with exact coefficients.
  AffineTransform turn;
  switch (quarterTurns) {
    case 1: turn = {0, -1, 1, 0, 0, 0}; break;
    case 2: turn = {-1, 0, 0, -1, 0, 0}; break;
    case 3: turn = {0, 1, -1, 0, 0, 0}; break;
    default: break;
  }
  const AffineTransform toOrigin = AffineTransform::translation(-mediaBox.midX(), -mediaBox.midY());
  const AffineTransform toRect = AffineTransform::translation(rect.midX(), rect.midY());
  // Applied from right to left: scaling follows the turn, so `sx` and `sy` act on the turned sides
  // `rw` and `rh`.
  return toRect.after(AffineTransform::scale(sx, sy)).after(turn).after(toOrigin);
}

}  // namespace zyvocr::platform::pdfkit
