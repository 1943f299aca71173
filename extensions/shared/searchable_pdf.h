// The file actions' searchable PDF: each recognised line drawn as invisible text, one common scale
// fitting its lines into the line's box. The document's writer itself is
// ZyvOCRDocument::exportSearchablePDF.
#pragma once

#include <cstddef>
#include <vector>

#include "base/geometry/geometry.h"
#include "extensions/shared/document_recognition.h"
#include "platform/coretext/line.h"
#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr::searchable_pdf {

// One drawn line of an observation's text: its number among all lines (1-based, blank ones
// counted), the laid-out line, and where it goes: origin of its slot, common scale, descent.
struct HiddenTextRow {
  std::size_t lineNumber = 0;
  platform::coretext::Line line;
  double x = 0;
  double y = 0;
  double scale = 0;
  double descent = 0;
};

// The rows drawHiddenText draws: the box is the observation's normalised box scaled by the media
// box's size (its origin not added); lines are split at every newline, stacked from the top in
// equal slots, left-aligned, each centred in its slot, all at the scale that makes the widest as
// wide as the box or the tallest as tall as a slot, whichever is smaller. Lines of nothing but
// white space are not drawn. Empty when nothing is drawn.
std::vector<HiddenTextRow> hiddenTextRows(const OcrObservation& observation, const base::Rect& mediaBox);

// Draws the rows in invisible text mode, in hiddenTextFont.
void drawHiddenText(const OcrObservation& observation, const base::Rect& mediaBox,
                    platform::quartz::PdfContext& context);

}  // namespace zyvocr::searchable_pdf
