// SVG documents rasterised for the image-to-PDF writer (librsvg into a cairo surface).
#pragma once

#include <string_view>

#include "quorrel/conversion/image_payload.h"

namespace quorrel::conversion {

// Renders the document at its size in user units (each side rounded up, at least 1) with the
// identity transform, into RGB and an alpha plane with premultiplication undone, at 150 dpi.
// Nothing outside the document is loaded. Throws QuorrelError: a conversion error with the
// parser's message; IO error "could not read pixmap" when the raster cannot be made, a size
// beyond the bitmap bound included (refused before allocating).
RawPixels render_svg(std::string_view bytes);

}  // namespace quorrel::conversion
