// One page image, seen upright through its orientation, on which requests are performed.
// The handler does not own the pixels: the bitmap must outlive it. The upright grey copy is made
// once, on the first request, and shared by the requests that follow.
#pragma once

#include <memory>
#include <vector>

#include "platform/vision/barcode_detection.h"
#include "platform/vision/bitmap_view.h"
#include "platform/vision/text_recognition.h"
#include "platform/vision/upright_image.h"

namespace zyvocr::platform::vision {

class ImageRequestHandler {
 public:
  explicit ImageRequestHandler(BitmapView image, ImageOrientation orientation = ImageOrientation::up);

  // Reads the text lines of the image in reading order. Runs on the calling thread with that
  // thread's own engine. Throws VisionError.
  std::vector<RecognizedTextObservation> perform(const TextRecognitionRequest& request) const;

  // Finds the barcodes of the image. Throws VisionError.
  std::vector<BarcodeObservation> perform(const BarcodeDetectionRequest& request) const;

 private:
  const GreyImage& upright() const;

  BitmapView image_;
  ImageOrientation orientation_;
  mutable std::shared_ptr<const GreyImage> upright_;
};

}  // namespace zyvocr::platform::vision
