/*
 * Decides which text lies invisibly over an exported page and draws it. The page's text is first
 * matched with its boxes, which are kept, rebuilt from the text or given the common fixes. For
 * drawing, a box is cut at its line breaks, and each line that is not blank is laid out in one
 * shared 12-point font and stretched to its share of the box. The placement query and the drawing
 * share that plan, so they agree on the lines and differ only by the rounding done while drawing.
 */
#include "ZyvOCRHelper/export/invisible_text_layer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/recognition/edited_text_observations.h"
#include "ZyvOCRHelper/recognition/page_text_assembly.h"
#include "ZyvOCRHelper/recognition/table_markup_detection.h"
#include "ZyvOCRHelper/recognition/table_markup_flattening.h"
#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/lines.h"
#include "base/unicode/properties.h"

namespace zyvocr {

namespace {

namespace unicode = base::unicode;

// Full string equality as the platform's strings compare: canonically equivalent texts are equal.
bool sameText(std::string_view a, std::string_view b) { return a == b || unicode::canonicallyEquivalent(a, b); }

// Bytes that do not decode are copied through, so texts that differ in them still compare as
// different.
std::string withoutWhiteSpace(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const auto c = unicode::decodeUTF8(text, i);
    if (c && unicode::isWhiteSpace(*c)) continue;
    out.append(text.substr(start, i - start));
  }
  return out;
}

double center(const RectPayload& box) { return box.y + box.height / 2; }

// A line's place together with the layout it was computed from, so that drawing does not lay the
// text out a second time.
struct PlannedLine {
  HiddenTextPlacement placement;
  LaidOutHiddenTextLine layout;
};

std::vector<PlannedLine> plannedLines(const ObservationPayload& observation, const base::Rect& mediaBox) {
  const double width = std::fabs(mediaBox.width);
  const double height = std::fabs(mediaBox.height);
  base::Rect rect{width * observation.box.x, height * observation.box.y, width * observation.box.width,
                  height * observation.box.height};
  // Standardised: a negative size moves the origin.
  rect = {rect.minX(), rect.minY(), std::fabs(rect.width), std::fabs(rect.height)};
  // The negated comparisons also turn away NaN, which a plain "<= 0" would let through.
  if (observation.text.empty() || !(rect.width > 0) || !(rect.height > 0)) return {};
  // A box with a coordinate that is not a finite number has no place on the page.
  if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height)) {
    return {};
  }

  const std::vector<std::string> pieces = unicode::splitAtNewlines(observation.text);
  std::vector<std::optional<LaidOutHiddenTextLine>> layouts;
  double maxHeight = 0;
  bool any = false;
  for (const std::string& piece : pieces) {
    layouts.push_back(layoutHiddenTextLine(piece));
    if (layouts.back()) {
      any = true;
      maxHeight = std::fmax(maxHeight, layouts.back()->ascent + layouts.back()->descent);
    }
  }
  if (!any) return {};
  // Pieces without a layout still count, so a line of blanks leaves its row empty and the lines
  // below it stay in their own rows.
  const double rowHeight = rect.height / static_cast<double>(std::max<std::size_t>(pieces.size(), 1));
  // Taken from the tallest line and shared by all, so no line outgrows its row.
  const double sy = rowHeight / maxHeight;
  if (!(sy > 0) || !std::isfinite(sy)) return {};

  std::vector<PlannedLine> planned;
  for (std::size_t j = 0; j < pieces.size(); ++j) {
    if (!layouts[j]) continue;
    const LaidOutHiddenTextLine& layout = *layouts[j];
    const double sx = rect.width / layout.width;
    if (!(sx > 0) || std::isinf(sx)) continue;
    const double lineHeight = (layout.ascent + layout.descent) * sy;
    // y grows upwards while rows are counted down from the top: with the top at 100 and rows of
    // 20, full-height lines start at 80 and 60. A lower line is centred in its row.
    const double y = rect.maxY() - static_cast<double>(j + 1) * rowHeight + std::fmax(0.0, (rowHeight - lineHeight) * 0.5);
    planned.push_back({HiddenTextPlacement{j, rect.minX(), y, sx, sy, layout.descent}, layout});
  }
  return planned;
}

}  // namespace

// A stored text wins even when it is empty; only an index outside the stored texts leads to text
// assembled from the page's boxes.
std::string exportPageText(const ExportDocumentPayload& document, std::int64_t pageIndex,
                           const SettingsPayload& settings) {
  if (pageIndex >= 0 && static_cast<std::size_t>(pageIndex) < document.texts.size()) {
    return document.texts[static_cast<std::size_t>(pageIndex)];
  }
  return textFromObservations(document.observationsForPage(pageIndex), settings);
}

// The checks run from cheap to costly and the first that applies decides. Original boxes survive
// only if their words occur in order in a trusted text, or if assembling them gives the wanted
// text.
std::vector<ObservationPayload> resolveExportObservations(const std::vector<ObservationPayload>& observations,
                                                          const std::string& text,
                                                          bool trustsObservationTextSubsequence,
                                                          const SettingsPayload& settings) {
  if (text.empty()) return {};
  // Text that no box carries (recognised or typed without places on the page) still goes on the
  // page, spread over the whole of it: a page that needs text never leaves without it.
  if (observations.empty()) return syntheticObservations({ObservationPayload{"", RectPayload{0, 0, 1, 1}, {}}}, text);
  if (trustsObservationTextSubsequence && observationTextsAreOrderedSubsequence(observations, text)) {
    return observations;
  }
  if (!sameText(text, textFromObservations(observations, settings))) {
    return syntheticObservations(observations, text);
  }
  if (settings.repairHyphenatedLineBreaks || settings.normalizePunctuationSpacing ||
      settings.collapseRepeatedBlankLines || settings.shouldRemoveAllBlankLines()) {
    // The text matches with clean-up on. Assembling again with these switches off shows whether
    // clean-up changed anything; if it did, the raw box texts differ from the page text and need
    // the same fixes.
    SettingsPayload plainSettings = settings;
    plainSettings.repairHyphenatedLineBreaks = false;
    plainSettings.normalizePunctuationSpacing = false;
    plainSettings.collapseRepeatedBlankLines = false;
    plainSettings.removeAllBlankLines = false;
    if (!sameText(text, textFromObservations(observations, plainSettings))) {
      return commonFixedObservations(observations, settings);
    }
  }
  return observations;
}

// Each search resumes behind the previous match, so order counts and no stretch of text serves two
// boxes: "a", "a" fails against a single "a". Other text may stand between the matches.
bool observationTextsAreOrderedSubsequence(const std::vector<ObservationPayload>& observations, std::string_view text) {
  std::vector<std::string> parts;
  for (const ObservationPayload& observation : observations) {
    std::string part = normalizedSearchableText(observation.text);
    if (!part.empty()) parts.push_back(std::move(part));
  }
  // Without this, boxes that hold no searchable text would pass, as the loop below would have
  // nothing to refuse.
  if (parts.empty()) return false;
  // Both sides are in normalisation form KC, so a literal search finds canonically equal text.
  const std::string remaining = normalizedSearchableText(text);
  std::size_t from = 0;
  for (const std::string& part : parts) {
    const std::size_t found = remaining.find(part, from);
    if (found == std::string::npos) return false;
    from = found + part.size();
  }
  return true;
}

// Leaves out lines that carry no words of their own: blank ones, code fences and lines made up of
// recognised tags. Trimming and stripping serve the tests only; a kept line goes in whole, with
// its indentation and tags.
std::string searchableOverlayCoverageText(std::string_view text) {
  std::vector<std::string> kept;
  for (std::string& line : unicode::normalizedLines(text)) {
    const std::string_view trimmed = unicode::trim(line, unicode::isWhitespaceOrNewline);
    if (trimmed.empty()) continue;
    if (markdownFence(trimmed)) continue;
    const HtmlTagStrippingResult stripped = strippingRecognizedHtmlTags(strippingHtmlComments(trimmed));
    if (stripped.removedTagCount > 0 && unicode::allOf(stripped.text, unicode::isWhiteSpace)) continue;
    kept.push_back(std::move(line));
  }
  return unicode::joined(kept, "\n");
}

// White space is ignored because the boxes are joined without separators: "ab" and "cd" cover "ab
// cd". This is equality, so surplus box text or another order fails as well.
bool exportObservationsFullyCoverSearchableText(std::string_view searchableText,
                                                const std::vector<ObservationPayload>& exportObservations) {
  std::string joined;
  for (const ObservationPayload& observation : exportObservations) joined += observation.text;
  return withoutWhiteSpace(normalizedSearchableText(joined)) ==
         withoutWhiteSpace(normalizedSearchableText(searchableText));
}

// Tables embedded as Markdown are not flattened, so that setting decides first. Otherwise one
// detected table line or one box marked as a table is enough; a box without the mark counts as no
// table.
bool pageFlattensTableFormatting(std::string_view text, const std::vector<ObservationPayload>& observations,
                                 const SettingsPayload& settings) {
  if (settings.shouldEmbedMarkdownTablesInPdf()) return false;
  if (!tableLineDetection(text).dialectsByLineIndex.empty()) return true;
  return std::any_of(observations.begin(), observations.end(),
                     [](const ObservationPayload& observation) { return observation.isTable.value_or(false); });
}

// Groups consecutive boxes into rows by their centres, then caps each box's height at 0.72 of the
// distance to the nearest neighbouring row. Boxes 0.12 high centred at 0.50 and 0.40 are cut to
// 0.072, and the upper one then starts at 0.464. Order, texts and horizontal extents stay as they
// were.
std::vector<ObservationPayload> observationsWithNonOverlappingTextRows(
    const std::vector<ObservationPayload>& observations) {
  if (observations.size() < 2) return observations;
  std::vector<std::vector<std::size_t>> rows{{0}};
  const auto rowCenter = [&observations](const std::vector<std::size_t>& row) {
    double sum = 0;
    for (const std::size_t index : row) sum += center(observations[index].box);
    return sum / static_cast<double>(row.size());
  };
  for (std::size_t index = 1; index < observations.size(); ++index) {
    // Only the latest row is open, so the boxes must arrive row by row; one that returns to an
    // earlier row starts a new one.
    std::vector<std::size_t>& row = rows.back();
    double smallest = observations[row.front()].box.height;
    for (const std::size_t member : row) smallest = std::fmin(smallest, observations[member].box.height);
    // The smallest height involved sets the tolerance, so a tall box does not draw in its
    // neighbours: heights of 0.02 and 0.03 allow 0.007. The floor keeps very flat boxes groupable.
    const double tolerance = std::fmax(0.35 * std::fmin(observations[index].box.height, smallest), 0.003);
    if (std::fabs(center(observations[index].box) - rowCenter(row)) <= tolerance) {
      row.push_back(index);
    } else {
      rows.push_back({index});
    }
  }
  if (rows.size() < 2) return observations;

  std::vector<double> centers;
  // Centres are fixed before any box shrinks, so the order in which rows are handled does not
  // affect the limits.
  for (const auto& row : rows) centers.push_back(rowCenter(row));
  std::vector<ObservationPayload> result = observations;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::vector<double> gaps;
    if (k > 0) gaps.push_back(std::fabs(centers[k] - centers[k - 1]));
    if (k + 1 < rows.size()) gaps.push_back(std::fabs(centers[k] - centers[k + 1]));
    double smallestGap = 0;
    bool anyGap = false;
    for (const double gap : gaps) {
      // Rows with equal centres give a zero gap, which as a limit would flatten their boxes to
      // nothing.
      if (!(gap > 0)) continue;
      smallestGap = anyGap ? std::fmin(smallestGap, gap) : gap;
      anyGap = true;
    }
    if (!anyGap) continue;
    const double limit = 0.72 * smallestGap;
    for (const std::size_t member : rows[k]) {
      RectPayload& box = result[member].box;
      if (box.height > limit) {
        // Read before the height changes, since the centre depends on it.
        const double oldCenter = center(box);
        box.height = limit;
        box.y = oldCenter - limit / 2;
      }
    }
  }
  return result;
}

// The lookup runs once and its result is shared; if neither font exists, that is remembered too
// and every call throws.
std::shared_ptr<const platform::coretext::Font> hiddenTextFont() {
  static const std::shared_ptr<const platform::coretext::Font> font = [] {
    auto helvetica = platform::coretext::Font::named("Helvetica", 12);
    return helvetica ? helvetica : platform::coretext::Font::systemFont(12);
  }();
  if (!font) throw HelperError("No font is available for the invisible text layer.");
  return font;
}

std::optional<LaidOutHiddenTextLine> layoutHiddenTextLine(std::string_view line) {
  if (unicode::trim(line, unicode::isWhitespaceOrNewline).empty()) return std::nullopt;
  std::string text(line);
  const std::u32string scalars = unicode::toCodePoints(text);
  // The closing space keeps the last word apart from the first word of the next line when the text
  // is extracted.
  if (scalars.empty() || !unicode::isWhiteSpace(scalars.back())) text.push_back(' ');
  platform::coretext::Line laidOut = platform::coretext::Line::create(text, hiddenTextFont());
  const platform::coretext::TypographicBounds bounds = laidOut.typographicBounds();
  // Measured without the trailing space, so the words alone fill the box and the space hangs over
  // its right edge.
  const double width = bounds.width - laidOut.trailingWhitespaceWidth();
  if (!(width > 0) || !(bounds.ascent + bounds.descent > 0)) return std::nullopt;
  return LaidOutHiddenTextLine{std::move(laidOut), width, bounds.ascent, bounds.descent};
}

// Gives the exact values of the plan; the rounding is applied only in drawHiddenText.
std::vector<HiddenTextPlacement> hiddenTextPlacements(const ObservationPayload& observation,
                                                      const base::Rect& mediaBox) {
  std::vector<HiddenTextPlacement> placements;
  for (const PlannedLine& line : plannedLines(observation, mediaBox)) placements.push_back(line.placement);
  return placements;
}

namespace {

// A stretch to five significant digits: it moves the end of a page-wide line by three hundredths
// of a point at most, and every further digit costs bytes on every line of the layer.
double fiveDigits(double scale) {
  if (!std::isfinite(scale) || scale == 0) return scale;
  // The unit is the place of the fifth significant digit: for 12.34567 the floor of the logarithm
  // is 1, the unit 0.001 and the result 12.346. Zero has no logarithm and has already been
  // returned.
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(scale))) - 4);
  return std::round(scale / unit) * unit;
}

// A place to a hundredth of a point (a 280th of a millimetre), which no reader tells apart.
double hundredths(double coordinate) {
  return std::isfinite(coordinate) ? std::round(coordinate * 100) / 100 : coordinate;
}

}  // namespace

void drawHiddenText(const ObservationPayload& observation, const base::Rect& mediaBox,
                    platform::quartz::PdfContext& context) {
  for (const PlannedLine& line : plannedLines(observation, mediaBox)) {
    const HiddenTextPlacement& at = line.placement;
    // The matrix below is multiplied onto the current one, so without a save and restore for each
    // line the next would be placed relative to this one.
    context.saveGState();
    context.setTextDrawingMode(platform::quartz::TextDrawingMode::invisible);
    context.setTextMatrix(platform::quartz::AffineTransform::identity());
    // Moved to the line's place and stretched to its box, in one matrix.
    context.concatCTM({fiveDigits(at.scaleX), 0, 0, fiveDigits(at.scaleY), hundredths(at.x), hundredths(at.y)});
    // The baseline sits above the row's lower edge by the unscaled descent, because the matrix
    // already stretches it: a descent of 3 at a scale of 1.5 becomes 4.5 points.
    context.setTextPosition(0, at.descent);
    line.layout.line.draw(context);
    context.restoreGState();
  }
}

}  // namespace zyvocr
