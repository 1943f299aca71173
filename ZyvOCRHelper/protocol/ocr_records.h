// Records of the "ocr" command and of every reply that carries a recognised page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ZyvOCRHelper/protocol/settings_records.h"

namespace zyvocr {

struct OCRRequest {
  std::string path;                          // "~" stands for the home folder
  std::optional<std::string> kind;           // absent: from the path's extension
  std::optional<std::int64_t> pageIndex;     // absent: 0
  std::optional<bool> allPages;              // absent: single-page mode
  std::optional<std::vector<std::int64_t>> pageIndexes;  // absent: every page
  std::optional<std::string> type;           // absent: "text"
  std::optional<double> rotation;            // absent: 0
  std::optional<std::vector<double>> rotations;
  std::optional<bool> progressUpdates;
  std::optional<bool> streamResultsOnly;
  SettingsPayload settings;

  // "pdf" when given as exactly that, or when absent and the path's extension is "pdf".
  std::string effectiveKind() const;

  static OCRRequest fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

struct OCRPagePayload {
  std::int64_t pageIndex = 0;
  std::vector<ObservationPayload> observations;
  std::string text;
  double rotation = 0;
  std::optional<bool> hasVisualOcrEvidence;

  static OCRPagePayload fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

struct OCRResponse {
  std::vector<OCRPagePayload> pages;

  static OCRResponse fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

struct OCRProgressPayload {
  std::string event = "ocr-progress";
  std::int64_t pageIndex = 0;
  std::int64_t completed = 0;
  std::int64_t total = 0;
  OCRPagePayload page;

  static OCRProgressPayload fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

}  // namespace zyvocr
