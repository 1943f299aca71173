#include "platform/vision/quarter_turn_passes.h"

#include <algorithm>
#include <exception>

#include "platform/vision/tesseract_engine.h"
#include "platform/vision/vision_error.h"

namespace zyvocr::platform::vision {

std::vector<LayoutLine> evenlySampledLines(const std::vector<LayoutLine>& lines, std::size_t maximumCount) {
  if (lines.size() <= maximumCount) return lines;
  std::vector<LayoutLine> sample;
  if (maximumCount == 0) return sample;
  if (maximumCount == 1) return {lines.front()};
  sample.reserve(maximumCount);
  const std::size_t last = lines.size() - 1;
  for (std::size_t i = 0; i < maximumCount; ++i) {
    // Rounded to the nearest index, so the steps are as even as whole lines allow.
    const std::size_t index = (i * last * 2 + (maximumCount - 1)) / ((maximumCount - 1) * 2);
    sample.push_back(lines[index]);
  }
  return sample;
}

LayoutLine halfTurnedLine(const LayoutLine& line, int width, int height) {
  return {width - line.right, height - line.bottom, width - line.left, height - line.top};
}

// Two turns half a turn apart: the lines found once in the first image, and both images.
struct QuarterTurnTextPasses::Pair {
  Pair(ImageOrientation firstTurn, ImageOrientation secondTurn) : first(firstTurn), second(secondTurn) {}
  ImageOrientation first;
  ImageOrientation second;  // half a turn from the first
  std::mutex lock;
  bool prepared = false;
  std::exception_ptr failure;
  GreyImage firstImage;
  GreyImage secondImage;
  std::vector<LayoutLine> sample;  // in the first image
};

QuarterTurnTextPasses::QuarterTurnTextPasses(BitmapView image, std::size_t maximumLineCount)
    : image_(image),
      maximumLineCount_(maximumLineCount),
      upright_(std::make_unique<Pair>(ImageOrientation::up, ImageOrientation::down)),
      sideways_(std::make_unique<Pair>(ImageOrientation::left, ImageOrientation::right)) {}

QuarterTurnTextPasses::~QuarterTurnTextPasses() = default;

std::vector<RecognizedTextObservation> QuarterTurnTextPasses::perform(const TextRecognitionRequest& request,
                                                                      ImageOrientation orientation) const {
  Pair* pair = orientation == ImageOrientation::up || orientation == ImageOrientation::down       ? upright_.get()
               : orientation == ImageOrientation::left || orientation == ImageOrientation::right ? sideways_.get()
                                                                                                  : nullptr;
  if (pair == nullptr) {
    throw VisionError(VisionErrorCode::invalidImage, "Only quarter turns of the image can be read this way.");
  }
  // Languages are checked before the image is prepared, so a bad request costs nothing.
  const EngineConfiguration configuration = engineConfigurationFor(request);
  {
    const std::lock_guard guard(pair->lock);
    if (pair->failure) std::rethrow_exception(pair->failure);
    if (!pair->prepared) {
      try {
        pair->firstImage = uprightGreyImage(image_, pair->first);
        pair->sample = evenlySampledLines(layoutLines(pair->firstImage, configuration), maximumLineCount_);
        pair->secondImage = uprightGreyImage(image_, pair->second);
        pair->prepared = true;
      } catch (...) {
        pair->failure = std::current_exception();
        throw;
      }
    }
  }
  if (orientation == pair->first) {
    return recognizeLineSample(pair->firstImage, pair->sample, configuration, request.minimumTextHeight);
  }
  // Turned half way, the same lines lie mirrored through the centre and read in the opposite
  // order, as a reader of the turned image would meet them.
  std::vector<LayoutLine> turned;
  turned.reserve(pair->sample.size());
  for (auto it = pair->sample.rbegin(); it != pair->sample.rend(); ++it) {
    turned.push_back(halfTurnedLine(*it, pair->firstImage.width, pair->firstImage.height));
  }
  return recognizeLineSample(pair->secondImage, turned, configuration, request.minimumTextHeight);
}

}  // namespace zyvocr::platform::vision
