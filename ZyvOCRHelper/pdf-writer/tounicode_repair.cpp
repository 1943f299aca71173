#include "ZyvOCRHelper/pdf-writer/tounicode_repair.h"

#include <algorithm>
#include <list>
#include <map>
#include <optional>
#include <unordered_map>

#include "ZyvOCRHelper/pdf-writer/text_coverage.h"
#include "ZyvOCRHelper/pdf-writer/truetype_cmap.h"
#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/system_path.h"
#include "base/hash/sha256.h"
#include "base/unicode/case.h"

namespace zyvocr::ZyvOCRPdfFontRepair {
namespace {

// A page's visual text needs this many comparison characters to count in the totals.
constexpr std::size_t shortestComparedText = 4;
// An accepted repair matches at least this many more pairs than the source did...
constexpr std::size_t smallestGain = 4;
// ...and at least this share of the pairs that could be matched.
constexpr double smallestMatchedShare = 0.5;

void check(const ZyvOCRPdfIncrementalDocument::CheckCancellation& checkCancellation) {
  if (checkCancellation) checkCancellation();
}

// The candidate tables of the font programs met so far, each built once: many fonts of a document
// may embed one program, and building its table is the costly part of a font's check.
class FontPrograms {
 public:
  // Nothing when the program's table cannot be built. `fontData` must outlive this object.
  const ZyvOCRTrueTypeUnicodeMap::CandidateTable* candidates(const std::string& fontData) {
    // Fonts that embed one program share its decoded bytes, so a program met again is known by
    // its address without hashing it again.
    if (const auto seen = byAddress_.find(&fontData); seen != byAddress_.end()) return seen->second;
    const auto table = [](const auto& program) { return program.candidates ? &*program.candidates : nullptr; };
    auto& known = byHash_[base::hash::sha256Hex(fontData)];
    const auto same = std::find_if(known.begin(), known.end(),
                                   [&](const Program& program) { return *program.data == fontData; });
    const auto* found = same != known.end()
                            ? table(*same)
                            : table(known.emplace_back(Program{&fontData, ZyvOCRTrueTypeUnicodeMap::fontCandidates(fontData)}));
    byAddress_.emplace(&fontData, found);
    return found;
  }

 private:
  struct Program {
    const std::string* data;
    std::optional<ZyvOCRTrueTypeUnicodeMap::CandidateTable> candidates;
  };
  // A list per hash only so that equal hashes of different bytes stay apart.
  std::unordered_map<std::string, std::list<Program>> byHash_;
  std::unordered_map<const std::string*, const ZyvOCRTrueTypeUnicodeMap::CandidateTable*> byAddress_;
};

std::string pageText(const TextDocument& document, std::int64_t index) {
  return document.pageText(index).value_or(std::string());
}

}  // namespace

std::size_t matchingPairs(std::string_view text, const std::vector<std::string>& visual) {
  const auto source = ZyvOCRPdfTextCoverage::characters(text);
  if (source.size() < 2 || visual.size() < 2) return 0;
  std::map<std::string, std::size_t> counts;
  const auto pairKey = [](const std::vector<std::string>& form, std::size_t index) {
    return base::unicode::normalize(form[index] + form[index + 1], base::unicode::NormalizationForm::nfc);
  };
  for (std::size_t index = 0; index + 1 < source.size(); ++index) ++counts[pairKey(source, index)];
  std::size_t matched = 0;
  for (std::size_t index = 0; index + 1 < visual.size(); ++index) {
    const auto found = counts.find(pairKey(visual, index));
    if (found != counts.end() && found->second > 0) {
      --found->second;
      ++matched;
    }
  }
  return matched;
}

std::optional<Preparation> prepare(const std::filesystem::path& sourceURL, const std::filesystem::path& probeURL,
                                   const std::vector<std::optional<std::string>>& visualTexts,
                                   const ZyvOCRPdfIncrementalDocument::CheckCancellation& checkCancellation,
                                   const OpenTextDocument& openTextDocument) {
  std::optional<base::fs::RegularFile> file;
  try {
    file.emplace(base::fs::openRegularFile(sourceURL));
  } catch (const base::fs::FileError&) {
    return std::nullopt;
  }
  return prepare(sourceURL, file->fd.get(), probeURL, visualTexts, checkCancellation, openTextDocument);
}

std::optional<Preparation> prepare(const std::filesystem::path& sourceURL, int sourceFile,
                                   const std::filesystem::path& probeURL,
                                   const std::vector<std::optional<std::string>>& visualTexts,
                                   const ZyvOCRPdfIncrementalDocument::CheckCancellation& checkCancellation,
                                   const OpenTextDocument& openTextDocument) {
  if (!openTextDocument) return std::nullopt;
  const auto original = openTextDocument(base::fs::descriptorPath(sourceFile));
  if (!original) return std::nullopt;
  const std::int64_t pageCount = original->pageCount();
  if (pageCount == 0 || pageCount != static_cast<std::int64_t>(visualTexts.size())) return std::nullopt;
  bool needsRepair = false;
  for (std::int64_t index = 0; index < pageCount && !needsRepair; ++index) {
    const auto& visual = visualTexts[static_cast<std::size_t>(index)];
    if (visual) needsRepair = ZyvOCRPdfTextCoverage::requiresRepair(pageText(*original, index), *visual);
  }
  if (!needsRepair) return std::nullopt;

  std::unique_ptr<ZyvOCRPdfIncrementalDocument> source;
  try {
    source = ZyvOCRPdfIncrementalDocument::open(sourceURL, sourceFile);
  } catch (const ZyvOCRPdfSyntax::Failure&) {
    return std::nullopt;
  }
  if (!source || source->fontMaps().empty()) return std::nullopt;

  std::map<std::int64_t, std::string> replacements;
  FontPrograms programs;
  for (const auto& map : source->fontMaps()) {
    check(checkCancellation);
    const auto* candidates = programs.candidates(*map.fontData);
    // One font whose map cannot be compared with its program is enough to abandon the repair: the
    // text layer would stay partly wrong in a way the probe cannot see.
    if (candidates == nullptr ||
        !ZyvOCRTrueTypeUnicodeMap::hasRecoverableGlyphMapping(*candidates, map.unicodeMap, checkCancellation)) {
      return std::nullopt;
    }
    if (auto repaired = ZyvOCRTrueTypeUnicodeMap::repairedCMap(*candidates, map.unicodeMap, checkCancellation)) {
      replacements.emplace(map.objectNumber, std::move(*repaired));
    }
  }
  if (replacements.empty()) return std::nullopt;

  source->writeReplacingUnicodeMaps(replacements, probeURL, std::nullopt, {}, checkCancellation);

  auto probe = openTextDocument(probeURL);
  if (!probe || probe->pageCount() != pageCount) return std::nullopt;
  std::size_t pairsBefore = 0;
  std::size_t pairsAfter = 0;
  std::size_t pairsPossible = 0;
  for (std::int64_t index = 0; index < pageCount; ++index) {
    check(checkCancellation);
    const auto& visualText = visualTexts[static_cast<std::size_t>(index)];
    if (!visualText) continue;
    const auto visual = ZyvOCRPdfTextCoverage::characters(*visualText);
    if (visual.size() < shortestComparedText) continue;
    const std::size_t before = matchingPairs(pageText(*original, index), visual);
    const std::size_t after = matchingPairs(pageText(*probe, index), visual);
    if (after < before) return std::nullopt;
    pairsBefore += before;
    pairsAfter += after;
    pairsPossible += visual.size() - 1;
  }
  if (pairsAfter < pairsBefore + smallestGain ||
      static_cast<double>(pairsAfter) < static_cast<double>(pairsPossible) * smallestMatchedShare) {
    return std::nullopt;
  }
  return Preparation{std::move(source), std::move(replacements), std::move(probe)};
}

}  // namespace zyvocr::ZyvOCRPdfFontRepair
