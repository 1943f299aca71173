/*
 * Puts edited text onto the boxes of recognised text by pairing lines with rows, and splits text
 * by weight where they do not pair. syntheticObservations groups the boxes into rows, tries to
 * pair all lines, then only the non-blank ones, and otherwise hands over to
 * repartitionedSyntheticObservations, which gives each row a chunk of lines or sends each line
 * through repartitionedSyntheticLine. Splits between words end in partitionTextUnits, which
 * commonFixedObservations also uses after joining a hyphenated word. The rows and rowBoxes vectors
 * run in parallel, so an index must mean the same row in both.
 */
#include "ZyvOCRHelper/recognition/edited_text_observations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <utility>

#include "ZyvOCRHelper/recognition/page_text_assembly.h"
#include "ZyvOCRHelper/recognition/table_markup_detection.h"
#include "base/unicode/graphemes.h"
#include "base/unicode/lines.h"
#include "base/unicode/properties.h"

namespace zyvocr {
namespace {

namespace uni = base::unicode;

// The index counts blank lines too, because the table lines are looked up by position in the whole
// text. For the lines "a", "", "b" the entries carry 0 and 2; using the position among entries
// would flag the wrong line.
struct LineEntry {
  std::size_t index = 0;
  std::string text;  // untrimmed
};

// A plain line gets an absent flag, not false, so the key is left out when the observation is
// encoded.
std::optional<bool> tableFlag(bool isTable) { return isTable ? std::optional<bool>(true) : std::nullopt; }

// Maximal runs of non-whitespace characters.
std::vector<std::string> words(std::string_view text) {
  const uni::GraphemeMap chars(text);
  std::vector<std::string> out;
  std::string current;
  for (std::size_t i = 0; i < chars.count(); ++i) {
    if (uni::isWhitespaceCharacter(chars.cluster(i))) {
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it must be cleared before the next word
      // is collected.
      current.clear();
    } else {
      current += chars.cluster(i);
    }
  }
  // The last word has no whitespace after it to end it.
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Takes the half-open range from begin to end; callers must keep begin <= end <= units.size(),
// since subspan does not check it.
std::string joinedRange(const std::vector<std::string>& units, std::size_t begin, std::size_t end,
                        std::string_view separator) {
  return uni::joined(std::span(units).subspan(begin, end - begin), separator);
}

// The smallest rectangle enclosing every box of the row; a row of one keeps its box as it is.
RectPayload rowBox(const std::vector<ObservationPayload>& row) {
  // Taking the union would recompute the size as maximum minus minimum, which can change its last
  // digits.
  if (row.size() == 1) return row.front().box;
  // The infinities lose to any finite coordinate, so the first box sets all four limits. Boxes
  // spanning 0.1 to 0.4 and 0.5 to 0.7 in x give a width of 0.6. The row must not be empty, or the
  // infinities would end up in the result.
  double minX = std::numeric_limits<double>::infinity();
  double minY = minX;
  double maxX = -minX;
  double maxY = -minX;
  for (const ObservationPayload& o : row) {
    const base::Rect r = o.box.cgRect();
    minX = std::fmin(minX, r.minX());
    minY = std::fmin(minY, r.minY());
    maxX = std::fmax(maxX, r.maxX());
    maxY = std::fmax(maxY, r.maxY());
  }
  return RectPayload(minX, minY, maxX - minX, maxY - minY);
}

std::vector<LineEntry> lineEntries(const std::vector<std::string>& lines) {
  std::vector<LineEntry> entries;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!uni::allOf(lines[i], uni::isWhitespaceOrNewline)) entries.push_back({i, lines[i]});
  return entries;
}

// A row without visible text still weighs 1, so it keeps a small share of the line instead of a
// target of zero width.
std::size_t rowWeight(const std::vector<ObservationPayload>& row) {
  std::size_t weight = 0;
  for (const ObservationPayload& o : row) weight += nonWhitespaceCharacterCount(o.text);
  return std::max<std::size_t>(weight, 1);
}

// Drops one whole user-perceived character, which is the hyphen when a broken word is joined. The
// zero test keeps count() - 1 from wrapping round on empty text.
std::string withoutLastCharacter(std::string_view text) {
  const uni::GraphemeMap chars(text);
  return std::string(chars.slice(0, chars.count() == 0 ? 0 : chars.count() - 1));
}

}  // namespace

std::size_t nonWhitespaceCharacterCount(std::string_view text) {
  const uni::GraphemeMap chars(text);
  std::size_t count = 0;
  for (std::size_t i = 0; i < chars.count(); ++i)
    if (!uni::isWhitespaceCharacter(chars.cluster(i))) ++count;
  return count;
}

// Works greedily from left to right: each run but the last ends at the unit boundary whose running
// weight lies nearest to its target, and the last run takes the rest. Units weighing 3, 5 and 3
// with weights 8 and 3 give a first target of 11 * 8 / 11 = 8, so the first run takes two units
// and the second takes one.
std::vector<std::string> partitionTextUnits(const std::vector<std::string>& units, std::string_view separator,
                                            const std::vector<std::size_t>& weights) {
  if (units.empty() || weights.empty()) return {};
  if (weights.size() == 1) return {joinedRange(units, 0, units.size(), separator)};

  const std::size_t k = weights.size();
  const std::size_t n = units.size();
  std::vector<std::size_t> unitWeights(n);
  // A minimum of 1 makes the running sum grow with every unit, which the early stop in the search
  // relies on.
  for (std::size_t i = 0; i < n; ++i) unitWeights[i] = std::max<std::size_t>(nonWhitespaceCharacterCount(units[i]), 1);
  const std::size_t totalUnits = std::accumulate(unitWeights.begin(), unitWeights.end(), std::size_t{0});
  // Weights that are all zero would otherwise divide by zero; with 1 the targets become 0 and each
  // run takes a single unit while units last.
  const std::size_t totalWeight = std::max<std::size_t>(std::accumulate(weights.begin(), weights.end(), std::size_t{0}), 1);

  std::vector<std::string> runs;
  runs.reserve(k);
  std::size_t cumulative = 0;
  std::size_t next = 0;      // first unassigned unit
  std::size_t assigned = 0;  // unit weight of the runs made so far
  for (std::size_t j = 0; j + 1 < k; ++j) {
    // Targets are measured from the start of the text, so a run that came out too long or short is
    // evened out by the next one instead of shifting all later runs.
    cumulative += weights[j];
    // The product is exact in 128 bits; only the division rounds.
    const double target = static_cast<double>(static_cast<unsigned __int128>(totalUnits) * cumulative) /
                          static_cast<double>(totalWeight);
    const std::size_t laterRuns = k - 1 - j;
    if (next >= n) {
      runs.emplace_back();  // more weights than units: nothing left for this run
      continue;
    }
    // Leave one unit for each later run where possible; with too few units take one anyway.
    const std::size_t largestEnd = n > laterRuns ? std::max(n - laterRuns, next + 1) : next + 1;
    // With 5 units and 3 weights the first run may end at 3 at the latest, leaving two units for
    // two runs. With 2 units and 3 weights the first two runs take one each and the third is
    // empty.
    std::size_t best = next + 1;
    double bestDistance = std::numeric_limits<double>::infinity();
    std::size_t sum = assigned;
    for (std::size_t end = next + 1; end <= largestEnd; ++end) {
      sum += unitWeights[end - 1];
      const double distance = std::fabs(static_cast<double>(sum) - target);
      const double previousBest = bestDistance;
      // The strict comparison gives a tie to the shorter run. Units weighing 2, 4 and 2 with equal
      // weights have a target of 4; ending at sum 2 or 6 is equally far off, so the first run
      // keeps one unit.
      if (distance < bestDistance) {
        best = end;
        bestDistance = distance;
      }
      // Once the sum has reached the target, adding units only moves it further away.
      if (static_cast<double>(sum) >= target && distance > previousBest) break;
    }
    runs.push_back(joinedRange(units, next, best, separator));
    // The search may have looked past the chosen end, so its sum cannot be reused; only the units
    // up to best count as assigned.
    for (std::size_t i = next; i < best; ++i) assigned += unitWeights[i];
    next = best;
  }
  // Whatever remains goes here, so no unit is lost. If earlier runs used everything, the range is
  // empty and so is the run.
  runs.push_back(joinedRange(units, std::min(next, n), n, separator));
  return runs;
}

std::vector<ObservationPayload> repartitionedSyntheticLine(std::string_view line, bool isTable,
                                                           const std::vector<std::vector<ObservationPayload>>& rows,
                                                           const std::vector<RectPayload>& rowBoxes,
                                                           RowIndexRange rowIndexes) {
  if (uni::allOf(line, uni::isWhitespaceOrNewline) || rowIndexes.end <= rowIndexes.begin) return {};
  const std::vector<std::string> lineWords = words(uni::trim(line, uni::isWhitespaceOrNewline));
  if (lineWords.empty()) return {};
  // A line with fewer words than rows fills only the first rows, so two words over three rows
  // leave the third without an observation. This also ensures that no run below is empty.
  const std::size_t usedRows = std::min(rowIndexes.end - rowIndexes.begin, lineWords.size());
  std::vector<std::size_t> weights;
  for (std::size_t r = rowIndexes.begin; r < rowIndexes.begin + usedRows; ++r) weights.push_back(rowWeight(rows.at(r)));
  const std::vector<std::string> runs = partitionTextUnits(lineWords, " ", weights);
  std::vector<ObservationPayload> out;
  for (std::size_t i = 0; i < runs.size(); ++i)
    out.push_back(ObservationPayload{runs[i], rowBoxes.at(rowIndexes.begin + i), tableFlag(isTable)});
  return out;
}

std::vector<ObservationPayload> repartitionedSyntheticObservations(
    const std::vector<std::vector<ObservationPayload>>& rows, const std::vector<RectPayload>& rowBoxes,
    std::string_view editedText) {
  const std::vector<LineEntry> entries = lineEntries(uni::normalizedLines(editedText));
  const auto tableLines = tableLineDetection(editedText).dialectsByLineIndex;
  if (entries.empty() || rowBoxes.empty()) return {};
  const std::size_t n = entries.size();
  const std::size_t m = rowBoxes.size();
  std::vector<ObservationPayload> out;
  if (m < n) {
    // More lines than rows: each row takes a consecutive chunk of lines.
    for (std::size_t v = 0; v < m; ++v) {
      const std::size_t begin = n * v / m;
      const std::size_t end = std::max(begin + 1, n * (v + 1) / m);
      std::vector<std::string> texts;
      bool allTable = true;
      for (std::size_t i = begin; i < end; ++i) {
        texts.push_back(entries[i].text);
        // One plain line is enough to make the whole chunk plain, as a chunk carries a single
        // flag.
        allTable = allTable && tableLines.contains(entries[i].index);
      }
      out.push_back(ObservationPayload{uni::joined(texts, "\n"), rowBoxes[v], tableFlag(allTable)});
    }
    return out;
  }
  // At least as many rows as lines: each line spreads over a consecutive run of rows.
  for (std::size_t i = 0; i < n; ++i) {
    // The same division with the roles swapped: two lines on five rows get rows 0 to 1 and 2 to 4.
    const std::size_t begin = i * m / n;
    const std::size_t end = std::max(begin + 1, (i + 1) * m / n);
    std::vector<ObservationPayload> line = repartitionedSyntheticLine(
        entries[i].text, tableLines.contains(entries[i].index), rows, rowBoxes, RowIndexRange{begin, end});
    std::move(line.begin(), line.end(), std::back_inserter(out));
  }
  return out;
}

std::vector<ObservationPayload> syntheticObservations(const std::vector<ObservationPayload>& observations,
                                                      std::string_view editedText) {
  // Also guards the front() call that starts the first row.
  if (editedText.empty() || observations.empty()) return {};

  // A new row starts where a box lies wholly below the box just before it.
  std::vector<std::vector<ObservationPayload>> rows{{observations.front()}};
  for (std::size_t i = 1; i < observations.size(); ++i) {
    const RectPayload& previous = observations[i - 1].box;
    const RectPayload& current = observations[i].box;
    // Here y grows upwards, so a lower box has the smaller y. Only neighbours in the list are
    // compared, so the observations must come in reading order. Boxes that just touch stay in one
    // row.
    if (previous.y > current.y + current.height) rows.emplace_back();
    rows.back().push_back(observations[i]);
  }
  std::vector<RectPayload> rowBoxes;
  for (const auto& row : rows) rowBoxes.push_back(rowBox(row));

  const std::vector<std::string> lines = uni::normalizedLines(editedText);
  // The keys are matched against indexes into lines, so detection and normalizedLines must split
  // the text in the same way.
  const auto tableLines = tableLineDetection(editedText).dialectsByLineIndex;
  std::vector<ObservationPayload> out;
  // Equal counts pair blank lines with rows as well: a blank line uses up its row and produces
  // nothing, which keeps the lines after it on their own boxes.
  if (rows.size() == lines.size()) {
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (!uni::allOf(lines[k], uni::isWhitespaceOrNewline))
        out.push_back(ObservationPayload{lines[k], rowBoxes[k], tableFlag(tableLines.contains(k))});
    return out;
  }
  const std::vector<LineEntry> entries = lineEntries(lines);
  // Three rows and the lines "a", "", "b", "c" do not match by total count, but the three
  // non-blank lines do.
  if (rows.size() == entries.size()) {
    for (std::size_t k = 0; k < entries.size(); ++k)
      out.push_back(ObservationPayload{entries[k].text, rowBoxes[k], tableFlag(tableLines.contains(entries[k].index))});
    return out;
  }
  return repartitionedSyntheticObservations(rows, rowBoxes, editedText);
}

std::vector<ObservationPayload> commonFixedObservations(const std::vector<ObservationPayload>& observations,
                                                        const SettingsPayload& settings) {
  std::vector<ObservationPayload> result;
  for (const ObservationPayload& observation : observations) {
    std::string fixed = applyZyvOCRCommonFixes(observation.text, settings.repairHyphenatedLineBreaks,
                                               settings.normalizePunctuationSpacing,
                                               settings.collapseRepeatedBlankLines, settings.shouldRemoveAllBlankLines());
    // Joins only when the box lies wholly below the last kept one. The test sees the fixed texts,
    // and the last kept text may itself come from an earlier join, so a chain of broken lines is
    // followed.
    const bool join = settings.repairHyphenatedLineBreaks && !result.empty() &&
                      observation.box.y + observation.box.height < result.back().box.y &&
                      isHyphenatedLineBreak(result.back().text, fixed);
    if (!join) {
      ObservationPayload kept = observation;
      kept.text = std::move(fixed);
      result.push_back(std::move(kept));
      continue;
    }
    ObservationPayload& last = result.back();
    const std::string joined = withoutLastCharacter(last.text) + fixed;
    // After a join the flag is an explicit true or false, even if both observations left it
    // absent.
    const bool mergedTable = last.isTable == true || observation.isTable == true;
    const std::vector<std::string> joinedWords = words(joined);
    // A single word cannot be split over two boxes, so it stays on the upper box and the lower one
    // is dropped: "exam-" and "ple" become "example".
    if (joinedWords.size() <= 1) {
      last.text = joined;
      last.isTable = mergedTable;
      continue;
    }
    // Two boxes stay two lines: the joined words are shared by how much text each line held.
    const std::vector<std::size_t> weights{std::max<std::size_t>(nonWhitespaceCharacterCount(last.text), 1),
                                           std::max<std::size_t>(nonWhitespaceCharacterCount(fixed), 1)};
    // Two weights give exactly two runs, so both indexes below are valid. "a long exam-" and "ple
    // here" weigh 10 and 7, which puts the target at 16 * 10 / 17, about 9.4; the nearest word
    // boundary is at 12, giving "a long example" and "here".
    std::vector<std::string> runs = partitionTextUnits(joinedWords, " ", weights);
    last.text = std::move(runs[0]);
    last.isTable = mergedTable;
    // This may reallocate the vector and leave last dangling, so last must not be used after it.
    result.push_back(ObservationPayload{std::move(runs[1]), observation.box, mergedTable});
  }
  return result;
}

}  // namespace zyvocr
