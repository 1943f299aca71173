// The transform that places a PDF page's media box into a rectangle, the way Core Graphics'
// page drawing transform does: the page turned clockwise by its own rotation plus an extra
// rotation (whole quarter turns, like /Rotate), centred in the rectangle, reduced to fit when it
// is too large and never enlarged.
#pragma once

#include "base/geometry/geometry.h"
#include "platform/imageio/affine_transform.h"

namespace zyvocr::platform::pdfkit {

// Total rotation (page rotation + extra) brought into 0…359.
int normalizedRotation(long long degrees);

// mediaBox: the page's media box in page space (standardised); pageRotation: its own rotation in
// degrees; rect: the target rectangle; rotate: extra clockwise rotation in degrees. Rotations that
// are not multiples of 90 turn by the quarter turns they contain (45 → none, 135 → one).
imageio::AffineTransform pdfPageDrawingTransform(const base::Rect& mediaBox, int pageRotation, const base::Rect& rect,
                                                 int rotate, bool preserveAspectRatio);

}  // namespace zyvocr::platform::pdfkit
