/*
 * Converts the render records to and from JSON and carries out a render request. The rotation is
 * settled first, then the page is drawn as a PDF page or an image file, and the picture is saved
 * as a PNG whose path goes into the response with the size and the rotation used.
 */
#include "ZyvOCRHelper/protocol/render_command.h"

#include "ZyvOCRHelper/protocol/file_helpers.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"

namespace zyvocr {

namespace json = base::json;

RenderRequest RenderRequest::fromJSON(const json::Value& v) {
  const json::Object o(v);
  // Values fill the struct by position, so this order must follow the field declarations; swapping
  // rotation and maxLongEdge would still compile.
  return {o.required<std::string>("path"),     o.optional<std::string>("kind"),
          o.optional<std::int64_t>("pageIndex"), o.optional<double>("rotation"),
          o.optional<double>("maxLongEdge"),   o.optional<SettingsPayload>("settings")};
}

json::Value RenderRequest::toJSON() const {
  return json::ObjectBuilder()
      .set("path", path)
      .set("kind", kind)
      .set("pageIndex", pageIndex)
      .set("rotation", rotation)
      .set("maxLongEdge", maxLongEdge)
      .set("settings", settings)
      .build();
}

RenderResponse RenderResponse::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::string>("path"), o.required<double>("width"), o.required<double>("height"),
          o.required<double>("rotation")};
}

json::Value RenderResponse::toJSON() const {
  return json::ObjectBuilder()
      .set("path", path)
      .set("width", width)
      .set("height", height)
      .set("rotation", rotation)
      .build();
}

RenderResponse render(const RenderRequest& request, const RenderRotationResolver& resolveRotation) {
  const double rotation =
      resolveRotation ? resolveRotation(request, request.rotation.value_or(0)) : request.rotation.value_or(0);
  const std::int64_t pageIndex = request.pageIndex.value_or(0);
  const std::string url = normalizedURL(request.path);
  // Enlarging an image file needs settings that allow it; absent settings or an absent flag mean
  // no. A PDF page is scaled up to maxLongEdge regardless.
  Image image = isPdfDocument(request.kind, url)
                    ? renderPdfPage(url, pageIndex, rotation, request.maxLongEdge)
                    : renderImage(url, rotation, request.maxLongEdge,
                                  request.settings && request.settings->localLlmAllowUpscaling.value_or(false));
  const std::filesystem::path png = saveTemporaryPng(image);
  // The size is logical, not the PNG's pixels: without an edge, a 612 × 792 page drawn at backing
  // scale 2 still answers 612 × 792.
  return {png.string(), image.size().width, image.size().height, rotation};
}

}  // namespace zyvocr
