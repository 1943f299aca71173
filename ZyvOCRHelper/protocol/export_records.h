// Records of the "export" command: the request with its documents and per-page text, the progress
// lines and the reply, plus the page arithmetic every road of the export shares.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ZyvOCRHelper/protocol/settings_records.h"

namespace zyvocr {

struct ExportDocumentPayload {
  std::string path;
  std::string kind;  // "pdf", anything else: one image
  std::optional<std::vector<double>> rotations;
  std::vector<std::vector<ObservationPayload>> observations;
  std::vector<std::string> texts;
  std::optional<std::vector<bool>> trustedObservationTextSubsequences;
  std::optional<std::vector<bool>> visualOcrPages;
  std::optional<std::vector<bool>> textEditedPages;

  // N: the larger of the lengths of observations and texts.
  std::int64_t pageCount() const;
  // Per-page elements with the defaults of a missing element.
  double rotationForPage(std::int64_t page) const;
  std::vector<ObservationPayload> observationsForPage(std::int64_t page) const;
  bool trustsObservationTextSubsequence(std::int64_t page) const;
  bool isVisualOcrPage(std::int64_t page) const;
  bool isTextEditedPage(std::int64_t page) const;

  static ExportDocumentPayload fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

struct ExportRequest {
  std::string mode;  // exactly "separate": one output per document; anything else: one output
  std::optional<std::string> outputPath;
  std::optional<std::string> outputDirectory;
  std::vector<ExportDocumentPayload> documents;
  std::optional<bool> progressUpdates;
  SettingsPayload settings;

  static ExportRequest fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

struct ExportProgressPayload {
  std::string event = "export-progress";
  std::int64_t completed = 0;
  std::int64_t total = 0;
  std::int64_t documentIndex = 0;
  std::int64_t documentTotal = 0;
  std::string documentName;
  std::int64_t pageIndex = 0;
  std::int64_t pageTotal = 0;
  std::string outputPath;

  static ExportProgressPayload fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

struct ExportResponse {
  std::vector<std::string> outputPaths;

  static ExportResponse fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

// The whole export's numbering handed to a road that may start a replacement-generation child,
// so the child's progress lines continue the parent's.
struct ExportProgressContext {
  std::int64_t total = 0;
  std::int64_t documentTotal = 0;
  // Pages of the export completed before this document.
  std::int64_t completedPageOffset = 0;

  static ExportProgressContext fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

// Page numbering of one request, fixed before any page is exported.
struct ExportPageNumbering {
  std::vector<std::int64_t> pageCounts;   // N per document
  std::vector<std::int64_t> pageOffsets;  // pages of all earlier documents
  std::int64_t total = 0;

  explicit ExportPageNumbering(const ExportRequest& request);
  // The line for a finished page of `document`, the request's document `documentIndex` (numbered
  // from the start of the export when that index is outside the request); the document's name
  // is the last component of its standardised path.
  ExportProgressPayload progress(const ExportDocumentPayload& document, std::int64_t documentIndex,
                                 std::int64_t pageIndex, std::string outputPath) const;
};

}  // namespace zyvocr
