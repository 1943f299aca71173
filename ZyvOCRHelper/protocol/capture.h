// The "capture" command: the user selects a screen region with the screen-capture program, the
// selection is stored as "zyvocr-<UUID>.png" in the temporary folder, described as an input
// document and recognised as its page 0, all in one reply. On success the PNG stays (its path is
// the document's path); when the capture fails or is cancelled, nothing is left behind.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ZyvOCRHelper/protocol/metadata_records.h"
#include "ZyvOCRHelper/protocol/ocr_records.h"
#include "ZyvOCRHelper/protocol/settings_records.h"
#include "platform/ui/screen_capture.h"

namespace zyvocr {

struct CaptureRequest {
  std::optional<std::string> type;  // absent: "text"
  SettingsPayload settings;

  static CaptureRequest fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

struct CaptureResponse {
  DocumentMetadataPayload document;
  OCRPagePayload page;

  static CaptureResponse fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

inline constexpr std::string_view kScreenCaptureUnreadableMessage =
    "Screen capture did not produce a readable image. Select a screen region, or grant ZyvOCR Screen Recording "
    "permission in System Settings > Privacy & Security, then reopen ZyvOCR and try again.";
inline constexpr std::string_view kScreenCaptureCancelledMessage = "Screen capture was cancelled.";

// Runs the capture program and answers the path of a readable PNG. Throws HelperError (cancelled,
// the program's error text, or the unreadable-image message) or the program's launch error.
std::filesystem::path captureScreenshotURL(
    const SettingsPayload& settings,
    const platform::ui::ScreenCaptureConfiguration& configuration =
        platform::ui::ScreenCaptureConfiguration::fromEnvironment());

// The steps of one capture, replaceable for tests.
struct CaptureSteps {
  std::function<std::filesystem::path(const SettingsPayload&)> screenshot;
  std::function<DocumentMetadataPayload(const std::filesystem::path&)> describe;
  std::function<OCRPagePayload(const std::filesystem::path&, const std::string& type, const SettingsPayload&)>
      recognize;
};

// Recognises the captured PNG as image page 0 with rotation 0 and the request's type.
using CapturedPageRecognizer = decltype(CaptureSteps::recognize);

// The capture program, then the file described as a document (without diagnostics), then the
// given recognition. Recognition is built on this library, so the caller hands it in.
CaptureSteps defaultCaptureSteps(CapturedPageRecognizer recognize);

// Captures, describes and recognises. A failure after the capture keeps the PNG on disk.
CaptureResponse capture(const CaptureRequest& request, const CaptureSteps& steps);

}  // namespace zyvocr
