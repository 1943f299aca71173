// A barcode-detection request (every symbology the reader knows) and its results.
#pragma once

#include <optional>
#include <string>

#include "base/geometry/geometry.h"

namespace zyvocr::platform::vision {

struct BarcodeDetectionRequest {};

struct BarcodeObservation {
  base::Rect boundingBox;              // upright image, normalised, origin bottom-left
  std::optional<std::string> payload;  // UTF-8 text of the symbol, when it has one
  std::string symbology;               // e.g. "QRCode", "Code128"
};

}  // namespace zyvocr::platform::vision
