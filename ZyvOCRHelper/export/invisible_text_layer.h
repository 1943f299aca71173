// The invisible text of a searchable PDF page: which text a page carries and which observations
// carry it, the coverage tests the page decisions use, the separation of rows that would overlap,
// and the drawing of one observation as invisible lines fitted exactly into its box.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/protocol/export_records.h"
#include "base/geometry/geometry.h"
#include "platform/coretext/line.h"
#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr {

// The texts entry of the page when there is one (even empty), else the text its observations give.
std::string exportPageText(const ExportDocumentPayload& document, std::int64_t pageIndex,
                           const SettingsPayload& settings);

// The observations that draw the page text: none for an empty text; the text spread over the
// whole page when there are no observations; the observations themselves
// when trusted and their texts are an ordered subsequence of the text; the edited text spread
// over their boxes when the text was edited; each text with the common fixes when only those
// changed it; else the observations themselves.
std::vector<ObservationPayload> resolveExportObservations(const std::vector<ObservationPayload>& observations,
                                                          const std::string& text,
                                                          bool trustsObservationTextSubsequence,
                                                          const SettingsPayload& settings);

// Every non-empty observation text (in searchable form) occurs in the text's searchable form, in
// order and without overlaps; false when no observation has text.
bool observationTextsAreOrderedSubsequence(const std::vector<ObservationPayload>& observations, std::string_view text);

// The lines the invisible layer must reproduce when tables are flattened: blank lines, code fences
// and lines of nothing but HTML tags left out.
std::string searchableOverlayCoverageText(std::string_view text);

// The observations' texts joined and the searchable text are equal once normalised and without
// any white space.
bool exportObservationsFullyCoverSearchableText(std::string_view searchableText,
                                                const std::vector<ObservationPayload>& exportObservations);

// Whether the layer flattens table markup on this page: only when the settings say tables are not
// embedded and the page has a table line or a table observation.
bool pageFlattensTableFormatting(std::string_view text, const std::vector<ObservationPayload>& observations,
                                 const SettingsPayload& settings);

// The observations in order, boxes of vertically crowded rows shrunk around their centres so that
// neighbouring rows no longer overlap.
std::vector<ObservationPayload> observationsWithNonOverlappingTextRows(const std::vector<ObservationPayload>& observations);

// The one font of the layer: "Helvetica" (as fontconfig matches it) at 12 points, or the system
// font; made once per process on first use. Throws HelperError when no font can be loaded at all.
std::shared_ptr<const platform::coretext::Font> hiddenTextFont();

// One laid-out line of an observation: its width without trailing white space, and its ascent and
// descent, in points at the font's 12-point size.
struct LaidOutHiddenTextLine {
  platform::coretext::Line line;
  double width = 0;
  double ascent = 0;
  double descent = 0;
};
// Nothing for a blank line. A space is appended unless the line ends in white space already.
std::optional<LaidOutHiddenTextLine> layoutHiddenTextLine(std::string_view line);

// Where one piece of an observation's text goes: the scale and the origin of its row.
struct HiddenTextPlacement {
  std::size_t lineIndex = 0;  // among all pieces, blank ones included
  double x = 0;
  double y = 0;
  double scaleX = 0;
  double scaleY = 0;
  double descent = 0;
};
// The placements drawHiddenText uses (exposed for tests): empty when nothing is drawn.
std::vector<HiddenTextPlacement> hiddenTextPlacements(const ObservationPayload& observation,
                                                      const base::Rect& mediaBox);

// Draws the observation's text invisibly, each line stretched to the box's width and all lines
// sharing the vertical scale at which the tallest fills its row. The media box's origin is not added.
void drawHiddenText(const ObservationPayload& observation, const base::Rect& mediaBox,
                    platform::quartz::PdfContext& context);

}  // namespace zyvocr
