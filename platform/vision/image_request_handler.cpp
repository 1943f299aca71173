#include "platform/vision/image_request_handler.h"

#include <algorithm>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "platform/vision/tesseract_engine.h"

namespace zyvocr::platform::vision {

ImageRequestHandler::ImageRequestHandler(BitmapView image, ImageOrientation orientation)
    : image_(image), orientation_(orientation) {}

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
  const GreyImage& grey = upright();
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::Any);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  const ZXing::ImageView view(grey.pixels.data(), grey.width, grey.height, ZXing::ImageFormat::Lum);
  const ZXing::Results results = ZXing::ReadBarcodes(view, hints);

  const double W = grey.width;
  const double H = grey.height;
  std::vector<BarcodeObservation> out;
  for (const auto& result : results) {
    if (!result.isValid()) continue;
    const auto& corners = result.position();
    int minX = corners[0].x;
    int maxX = corners[0].x;
    int minY = corners[0].y;
    int maxY = corners[0].y;
    for (const auto& p : corners) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    // Corner points are pixel centres; the box covers the pixels, so it reaches one pixel further.
    BarcodeObservation barcode;
    barcode.boundingBox = {minX / W, 1.0 - (maxY + 1) / H, (maxX + 1 - minX) / W, (maxY + 1 - minY) / H};
    barcode.payload = result.text();
    barcode.symbology = ZXing::ToString(result.format());
    out.push_back(std::move(barcode));
  }
  return out;
}

}  // namespace zyvocr::platform::vision
