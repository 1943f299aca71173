/*
 * Prepares one upright grey copy of a borrowed bitmap when the first request needs it and hands it
 * to text recognition or barcode detection.
 */
#include "platform/vision/image_request_handler.h"

#include "platform/vision/barcode_reader.h"
#include "platform/vision/tesseract_engine.h"

namespace zyvocr::platform::vision {

ImageRequestHandler::ImageRequestHandler(BitmapView image, ImageOrientation orientation)
    : image_(image), orientation_(orientation) {}

// If the conversion throws, upright_ stays empty and the next request tries again. The returned
// reference lives as long as the handler.
const GreyImage& ImageRequestHandler::upright() const {
  if (!upright_) upright_ = std::make_shared<const GreyImage>(uprightGreyImage(image_, orientation_));
  return *upright_;
}

std::vector<RecognizedTextObservation> ImageRequestHandler::perform(const TextRecognitionRequest& request) const {
  // Languages are checked before the image is prepared, so a bad request costs nothing.
  const EngineConfiguration configuration = engineConfigurationFor(request);
  return recognizeLines(upright(), configuration, request.recognitionLevel, request.minimumTextHeight);
}

std::vector<BarcodeObservation> ImageRequestHandler::perform(const BarcodeDetectionRequest&) const {
  return detectBarcodes(upright());
}

}  // namespace zyvocr::platform::vision
