#include "ZyvOCRHelper/protocol/metadata_records.h"

namespace zyvocr {

namespace json = base::json;

MetadataRequest MetadataRequest::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::vector<std::string>>("paths"), o.optional<bool>("tryAllFileTypes")};
}

json::Value MetadataRequest::toJSON() const {
  return json::ObjectBuilder().set("paths", paths).set("tryAllFileTypes", tryAllFileTypes).build();
}

DocumentMetadataPayload DocumentMetadataPayload::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::string>("id"),       o.required<std::string>("path"),
          o.required<std::string>("name"),     o.required<std::string>("kind"),
          o.required<std::int64_t>("pageCount"), o.required<double>("width"),
          o.required<double>("height")};
}

json::Value DocumentMetadataPayload::toJSON() const {
  return json::ObjectBuilder()
      .set("id", id)
      .set("path", path)
      .set("name", name)
      .set("kind", kind)
      .set("pageCount", pageCount)
      .set("width", width)
      .set("height", height)
      .build();
}

DocumentImportFailure DocumentImportFailure::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::string>("path"), o.required<std::string>("message")};
}

json::Value DocumentImportFailure::toJSON() const {
  return json::ObjectBuilder().set("path", path).set("message", message).build();
}

MetadataResponse MetadataResponse::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::vector<DocumentMetadataPayload>>("documents"),
          o.required<std::vector<DocumentImportFailure>>("failures")};
}

json::Value MetadataResponse::toJSON() const {
  return json::ObjectBuilder().set("documents", documents).set("failures", failures).build();
}

}  // namespace zyvocr
