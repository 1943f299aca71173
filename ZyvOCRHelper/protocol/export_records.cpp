/*
 * Converts the export command's records to and from JSON and works out the page numbers for its
 * progress lines. Each toJSON writes the keys its fromJSON reads, so the two must change together.
 * Per-page arrays may be absent or shorter than the document; decoding accepts that, and the page
 * accessors supply a default instead. ExportPageNumbering adds up the pages of the whole request
 * once, and its progress method then combines those sums with a page index to fill one progress
 * record.
 */
#include "ZyvOCRHelper/protocol/export_records.h"

#include <algorithm>

#include "base/fs/path.h"

namespace zyvocr {

namespace json = base::json;

namespace {

// Gives nothing for an absent array, a negative index and an index past the end alike, so callers
// need a single fallback. Returning a copy also makes it work for vector<bool>, whose elements are
// proxies rather than real bools.
template <class T>
std::optional<T> element(const std::optional<std::vector<T>>& array, std::int64_t index) {
  if (!array || index < 0 || static_cast<std::uint64_t>(index) >= array->size()) return std::nullopt;
  return (*array)[static_cast<std::size_t>(index)];
}

}  // namespace

// The arrays may differ in length: 3 pages of observations and 5 texts make 5 pages, and pages 3
// and 4 then have no observations. Rotations and flags never add pages.
std::int64_t ExportDocumentPayload::pageCount() const {
  return static_cast<std::int64_t>(std::max(observations.size(), texts.size()));
}

double ExportDocumentPayload::rotationForPage(std::int64_t page) const { return element(rotations, page).value_or(0.0); }

// observations is not optional, so element does not fit here. A page that only texts covers gets
// an empty list; the caller receives its own copy of the others.
std::vector<ObservationPayload> ExportDocumentPayload::observationsForPage(std::int64_t page) const {
  if (page < 0 || static_cast<std::uint64_t>(page) >= observations.size()) return {};
  return observations[static_cast<std::size_t>(page)];
}

// A missing flag counts as false, here and in the two flags below: a request without this array
// trusts no page.
bool ExportDocumentPayload::trustsObservationTextSubsequence(std::int64_t page) const {
  return element(trustedObservationTextSubsequences, page).value_or(false);
}

bool ExportDocumentPayload::isVisualOcrPage(std::int64_t page) const { return element(visualOcrPages, page).value_or(false); }

bool ExportDocumentPayload::isTextEditedPage(std::int64_t page) const { return element(textEditedPages, page).value_or(false); }

// Array lengths are not compared with each other here; the accessors above absorb the differences.
// The optional arrays stay unset when the request leaves them out, which keeps "not given"
// distinct from "given but empty".
ExportDocumentPayload ExportDocumentPayload::fromJSON(const json::Value& v) {
  const json::Object o(v);
  ExportDocumentPayload d;
  d.path = o.required<std::string>("path");
  d.kind = o.required<std::string>("kind");
  d.rotations = o.optional<std::vector<double>>("rotations");
  d.observations = o.required<std::vector<std::vector<ObservationPayload>>>("observations");
  d.texts = o.required<std::vector<std::string>>("texts");
  d.trustedObservationTextSubsequences = o.optional<std::vector<bool>>("trustedObservationTextSubsequences");
  d.visualOcrPages = o.optional<std::vector<bool>>("visualOcrPages");
  d.textEditedPages = o.optional<std::vector<bool>>("textEditedPages");
  return d;
}

json::Value ExportDocumentPayload::toJSON() const {
  return json::ObjectBuilder()
      .set("path", path)
      .set("kind", kind)
      .set("rotations", rotations)
      .set("observations", observations)
      .set("texts", texts)
      .set("trustedObservationTextSubsequences", trustedObservationTextSubsequences)
      .set("visualOcrPages", visualOcrPages)
      .set("textEditedPages", textEditedPages)
      .build();
}

// Only presence and type are asked for: mode may be any string, and a request with neither output
// location still decodes.
ExportRequest ExportRequest::fromJSON(const json::Value& v) {
  const json::Object o(v);
  ExportRequest r;
  r.mode = o.required<std::string>("mode");
  r.outputPath = o.optional<std::string>("outputPath");
  r.outputDirectory = o.optional<std::string>("outputDirectory");
  r.documents = o.required<std::vector<ExportDocumentPayload>>("documents");
  r.progressUpdates = o.optional<bool>("progressUpdates");
  r.settings = o.required<SettingsPayload>("settings");
  return r;
}

json::Value ExportRequest::toJSON() const {
  return json::ObjectBuilder()
      .set("mode", mode)
      .set("outputPath", outputPath)
      .set("outputDirectory", outputDirectory)
      .set("documents", documents)
      .set("progressUpdates", progressUpdates)
      .set("settings", settings)
      .build();
}

// Every field is required, "event" included; the defaults in the struct serve records built in
// code, not records that are read.
ExportProgressPayload ExportProgressPayload::fromJSON(const json::Value& v) {
  const json::Object o(v);
  ExportProgressPayload p;
  p.event = o.required<std::string>("event");
  p.completed = o.required<std::int64_t>("completed");
  p.total = o.required<std::int64_t>("total");
  p.documentIndex = o.required<std::int64_t>("documentIndex");
  p.documentTotal = o.required<std::int64_t>("documentTotal");
  p.documentName = o.required<std::string>("documentName");
  p.pageIndex = o.required<std::int64_t>("pageIndex");
  p.pageTotal = o.required<std::int64_t>("pageTotal");
  p.outputPath = o.required<std::string>("outputPath");
  return p;
}

json::Value ExportProgressPayload::toJSON() const {
  return json::ObjectBuilder()
      .set("event", event)
      .set("completed", completed)
      .set("total", total)
      .set("documentIndex", documentIndex)
      .set("documentTotal", documentTotal)
      .set("documentName", documentName)
      .set("pageIndex", pageIndex)
      .set("pageTotal", pageTotal)
      .set("outputPath", outputPath)
      .build();
}

ExportResponse ExportResponse::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::vector<std::string>>("outputPaths")};
}

json::Value ExportResponse::toJSON() const { return json::ObjectBuilder().set("outputPaths", outputPaths).build(); }

ExportProgressContext ExportProgressContext::fromJSON(const json::Value& v) {
  const json::Object o(v);
  // The values fill the struct in the order its members are declared. All three have the same
  // type, so a swapped pair would compile without complaint.
  return {o.required<std::int64_t>("total"), o.required<std::int64_t>("documentTotal"),
          o.required<std::int64_t>("completedPageOffset")};
}

json::Value ExportProgressContext::toJSON() const {
  return json::ObjectBuilder()
      .set("total", total)
      .set("documentTotal", documentTotal)
      .set("completedPageOffset", completedPageOffset)
      .build();
}

// Each offset is stored before the document's own pages are added: page counts of 3, 0 and 5 give
// offsets 0, 3 and 3 and a total of 8.
ExportPageNumbering::ExportPageNumbering(const ExportRequest& request) {
  for (const auto& document : request.documents) {
    pageOffsets.push_back(total);
    pageCounts.push_back(document.pageCount());
    total += document.pageCount();
  }
}

ExportProgressPayload ExportPageNumbering::progress(const ExportDocumentPayload& document, std::int64_t documentIndex,
                                                    std::int64_t pageIndex, std::string outputPath) const {
  // Guards the lookup below; an index outside the request gets offset 0 instead of reading past
  // the vector.
  const bool known = documentIndex >= 0 && static_cast<std::uint64_t>(documentIndex) < pageOffsets.size();
  ExportProgressPayload p;
  // pageIndex counts from 0 and its page is already finished, hence the 1. With documents of 3 and
  // 5 pages, page index 1 of the second gives 3 + 1 + 1 = 5 of 8.
  p.completed = (known ? pageOffsets[static_cast<std::size_t>(documentIndex)] : 0) + pageIndex + 1;
  p.total = total;
  p.documentIndex = documentIndex;
  p.documentTotal = static_cast<std::int64_t>(pageCounts.size());
  p.documentName = base::fs::lastPathComponent(base::fs::normalizedFilePath(document.path));
  p.pageIndex = pageIndex;
  // Taken from the document passed in, not from pageCounts, so it is also right when documentIndex
  // is outside the request.
  p.pageTotal = document.pageCount();
  p.outputPath = std::move(outputPath);
  return p;
}

}  // namespace zyvocr
