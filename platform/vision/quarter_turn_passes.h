// Fast text passes over one image seen under each of the four quarter turns, for deciding which
// way up a page is. Reading the whole page four times costs four full recognitions; these passes
// share one layout analysis between the two turns whose lines lie in the same rows (up with down,
// left with right) and read only a bounded sample of those lines, the same number in every turn.
// Each line keeps what an orientation score needs: its text, its confidence and its box.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/vision/bitmap_view.h"
#include "platform/vision/text_recognition.h"
#include "platform/vision/upright_image.h"

namespace zyvocr::platform::vision {

// A text line the layout analysis found, in pixels of the image it was found in.
struct LayoutLine {
  int left = 0;
  int top = 0;
  int right = 0;  // exclusive
  int bottom = 0;  // exclusive
  friend bool operator==(const LayoutLine&, const LayoutLine&) = default;
};

// At most `maximumCount` of the lines, spread evenly over the list and kept in its order: the
// first, the last and those between at equal steps. All of them when they are fewer.
std::vector<LayoutLine> evenlySampledLines(const std::vector<LayoutLine>& lines, std::size_t maximumCount);

// The line as it lies in the same image turned half way round (width by height pixels).
LayoutLine halfTurnedLine(const LayoutLine& line, int width, int height);

class QuarterTurnTextPasses {
 public:
  // The view's pixels must outlive the passes; an unusable view fails each pass.
  QuarterTurnTextPasses(BitmapView image, std::size_t maximumLineCount);
  ~QuarterTurnTextPasses();
  QuarterTurnTextPasses(const QuarterTurnTextPasses&) = delete;
  QuarterTurnTextPasses& operator=(const QuarterTurnTextPasses&) = delete;

  // The sampled lines read with the image turned by `orientation` (up, left, down or right), in
  // the turned image's reading order, boxes normalised to the turned image (origin bottom-left).
  // Reads at the request's level and languages without the second pass over light-on-dark text;
  // lines lower than the request's minimum text height are left out. May be called from several
  // threads at once; each reads with its own engine. Throws VisionError.
  std::vector<RecognizedTextObservation> perform(const TextRecognitionRequest& request,
                                                 ImageOrientation orientation) const;

 private:
  struct Pair;
  const Pair& pairFor(ImageOrientation orientation) const;

  BitmapView image_;
  std::size_t maximumLineCount_;
  std::unique_ptr<Pair> upright_;   // up and down
  std::unique_ptr<Pair> sideways_;  // left and right
};

}  // namespace zyvocr::platform::vision
