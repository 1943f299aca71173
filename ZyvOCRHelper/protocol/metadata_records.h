// Records of the "metadata" command: the paths to import, the measured documents and the inputs
// that could not be imported.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"

namespace zyvocr {

struct MetadataRequest {
  std::vector<std::string> paths;
  std::optional<bool> tryAllFileTypes;  // absent means false

  static MetadataRequest fromJSON(const base::json::Value& v);
  // The same decoding straight from the request's text, without a value tree: a list of a million
  // paths would otherwise cost many times its size. Fails with the same errors as fromJSON(parse()).
  static MetadataRequest fromJSONText(std::string_view text);
  base::json::Value toJSON() const;
};

struct DocumentMetadataPayload {
  std::string id;    // upper-case version-4 UUID, new for every measurement
  std::string path;
  std::string name;  // last path component, extension included
  std::string kind;  // "pdf" or "image"
  std::int64_t pageCount = 0;
  double width = 0;   // first page, points
  double height = 0;  // first page, points

  static DocumentMetadataPayload fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
  friend bool operator==(const DocumentMetadataPayload&, const DocumentMetadataPayload&) = default;
};

struct DocumentImportFailure {
  std::string path;
  std::string message;

  static DocumentImportFailure fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
  friend bool operator==(const DocumentImportFailure&, const DocumentImportFailure&) = default;
};

struct MetadataResponse {
  std::vector<DocumentMetadataPayload> documents;
  std::vector<DocumentImportFailure> failures;

  static MetadataResponse fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

}  // namespace zyvocr
