/*
 * Converts the recognition request, its pages and the progress events to and from JSON. Decoding
 * checks fields one by one and not how they combine: optional ones that are absent stay unset, and
 * no defaults are filled in. The one derived value is the document kind, worked out on demand and
 * not stored.
 */
#include "ZyvOCRHelper/protocol/ocr_records.h"

#include "base/fs/path.h"

namespace zyvocr {

namespace json = base::json;

std::string OCRRequest::effectiveKind() const {
  // A given kind wins and is returned as it is, even if it is neither "pdf" nor "image". Otherwise
  // the extension decides regardless of case: "Scan.PDF" gives "pdf", while "photo.png" and a name
  // without extension give "image".
  if (kind) return *kind;
  return base::fs::pathExtensionLowercased(path) == "pdf" ? "pdf" : "image";
}

OCRRequest OCRRequest::fromJSON(const json::Value& v) {
  const json::Object o(v);
  // Assigned by name, which keeps the many optional fields from shifting into each other. The
  // order of the reads is the order in which bad fields are met, "path" first and "settings" last.
  OCRRequest r;
  r.path = o.required<std::string>("path");
  r.kind = o.optional<std::string>("kind");
  r.pageIndex = o.optional<std::int64_t>("pageIndex");
  r.allPages = o.optional<bool>("allPages");
  r.pageIndexes = o.optional<std::vector<std::int64_t>>("pageIndexes");
  r.type = o.optional<std::string>("type");
  r.rotation = o.optional<double>("rotation");
  r.rotations = o.optional<std::vector<double>>("rotations");
  r.progressUpdates = o.optional<bool>("progressUpdates");
  r.streamResultsOnly = o.optional<bool>("streamResultsOnly");
  r.settings = o.required<SettingsPayload>("settings");
  return r;
}

json::Value OCRRequest::toJSON() const {
  // Writes kind as stored, not effectiveKind(), so a derived kind does not turn into an explicit
  // one.
  return json::ObjectBuilder()
      .set("path", path)
      .set("kind", kind)
      .set("pageIndex", pageIndex)
      .set("allPages", allPages)
      .set("pageIndexes", pageIndexes)
      .set("type", type)
      .set("rotation", rotation)
      .set("rotations", rotations)
      .set("progressUpdates", progressUpdates)
      .set("streamResultsOnly", streamResultsOnly)
      .set("settings", settings)
      .build();
}

OCRPagePayload OCRPagePayload::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::int64_t>("pageIndex"), o.required<std::vector<ObservationPayload>>("observations"),
          o.required<std::string>("text"), o.required<double>("rotation"), o.optional<bool>("hasVisualOcrEvidence")};
}

json::Value OCRPagePayload::toJSON() const {
  return json::ObjectBuilder()
      .set("pageIndex", pageIndex)
      .set("observations", observations)
      .set("text", text)
      .set("rotation", rotation)
      .set("hasVisualOcrEvidence", hasVisualOcrEvidence)
      .build();
}

OCRResponse OCRResponse::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::vector<OCRPagePayload>>("pages")};
}

json::Value OCRResponse::toJSON() const { return json::ObjectBuilder().set("pages", pages).build(); }

OCRProgressPayload OCRProgressPayload::fromJSON(const json::Value& v) {
  const json::Object o(v);
  // Three integers in a row are filled by position, so their order must match the struct. The page
  // carries a pageIndex of its own, which is not compared with the event's.
  return {o.required<std::string>("event"), o.required<std::int64_t>("pageIndex"),
          o.required<std::int64_t>("completed"), o.required<std::int64_t>("total"),
          o.required<OCRPagePayload>("page")};
}

json::Value OCRProgressPayload::toJSON() const {
  return json::ObjectBuilder()
      .set("event", event)
      .set("pageIndex", pageIndex)
      .set("completed", completed)
      .set("total", total)
      .set("page", page)
      .build();
}

}  // namespace zyvocr
