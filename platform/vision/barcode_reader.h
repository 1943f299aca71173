// Every barcode of an upright grey image, read with ZXing-C++.
#pragma once

#include <vector>

#include "platform/vision/barcode_detection.h"
#include "platform/vision/upright_image.h"

namespace zyvocr::platform::vision {

// Matrix symbols are read in one pass; linear symbols one per pass, each found symbol whitened out
// before the next pass. The library's multi-symbol linear reading fails an internal assertion and
// aborts the process when a page holds several linear symbols, so it is never asked for that.
std::vector<BarcodeObservation> detectBarcodes(const GreyImage& image);

}  // namespace zyvocr::platform::vision
