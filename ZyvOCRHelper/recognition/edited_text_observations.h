// Lays user-edited page text back over the boxes where the text was recognised, so that the
// invisible text layer of a searchable PDF follows the edit: observations are grouped into visual
// rows, and edited lines go onto rows one to one or, when lines and rows do not pair up, spread
// over rows in proportion to how much text each row held. Also keeps one box per line while
// applying the common text fixes per observation. All functions are pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/protocol/settings_records.h"

namespace zyvocr {

// A half-open range of row indexes.
struct RowIndexRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Number of user-perceived characters that are not whitespace (Unicode White_Space).
std::size_t nonWhitespaceCharacterCount(std::string_view text);

// Divides the units into one consecutive run per weight, each run's share of non-whitespace
// characters following the weights, and joins each run with the separator. Every run holds at
// least one unit when there are at least as many units as weights; with fewer units the last
// runs are empty. No units or no weights give nothing; one weight gives all units joined.
std::vector<std::string> partitionTextUnits(const std::vector<std::string>& units, std::string_view separator,
                                            const std::vector<std::size_t>& weights);

// Spreads the words of one edited line over the rows of the range (at most one row per word).
std::vector<ObservationPayload> repartitionedSyntheticLine(std::string_view line, bool isTable,
                                                           const std::vector<std::vector<ObservationPayload>>& rows,
                                                           const std::vector<RectPayload>& rowBoxes,
                                                           RowIndexRange rowIndexes);

// Spreads the non-blank edited lines over the rows when their counts do not pair up.
std::vector<ObservationPayload> repartitionedSyntheticObservations(
    const std::vector<std::vector<ObservationPayload>>& rows, const std::vector<RectPayload>& rowBoxes,
    std::string_view editedText);

// The edited text as observations on the row boxes of the recognised observations (in reading
// order). Lines that are table markup give observations with isTable true; others leave it absent.
std::vector<ObservationPayload> syntheticObservations(const std::vector<ObservationPayload>& observations,
                                                      std::string_view editedText);

// Applies the common text fixes to each observation, and joins a word hyphenated across two
// observations while keeping one box per line. Never returns more observations than it is given.
std::vector<ObservationPayload> commonFixedObservations(const std::vector<ObservationPayload>& observations,
                                                        const SettingsPayload& settings);

}  // namespace zyvocr
