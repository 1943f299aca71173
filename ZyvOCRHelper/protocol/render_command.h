// The "render" command: one page of a document into a temporary PNG for the desktop app's
// preview. Its records are also the render input and rendered-page part of the page session.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ZyvOCRHelper/protocol/settings_records.h"
#include "base/json/json.h"

namespace zyvocr {

struct RenderRequest {
  std::string path;
  std::optional<std::string> kind;           // "pdf" renders a PDF page; absent: decided by the file name
  std::optional<std::int64_t> pageIndex;     // 0-based; absent means 0
  std::optional<double> rotation;            // extra degrees; absent means 0
  std::optional<double> maxLongEdge;         // absent: no scaling
  std::optional<SettingsPayload> settings;

  static RenderRequest fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

struct RenderResponse {
  std::string path;   // the PNG written
  double width = 0;   // logical size in points
  double height = 0;
  double rotation = 0;  // rotation applied, in degrees

  static RenderResponse fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
  friend bool operator==(const RenderResponse&, const RenderResponse&) = default;
};

// The rotation to render with, from the request and its rotation (or 0). Orientation detection
// belongs to text recognition, which builds on this library, so the command's caller hands it in.
using RenderRotationResolver = std::function<double(const RenderRequest& request, double rotation)>;

// Renders the requested page and writes it to a new temporary PNG, which the helper never
// removes. Without a resolver the request's rotation is used as it is. Throws HelperError (or the
// file system's error for the temporary folder) and the resolver's errors.
RenderResponse render(const RenderRequest& request, const RenderRotationResolver& resolveRotation = {});

}  // namespace zyvocr
