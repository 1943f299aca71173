// The long-lived page session: one JSON request per input line, one answer line each, until the
// input ends. "render" draws a page into a new PNG file and can keep its pixels under a token,
// "layout" recognises the kept pixels once, "reset" drops them. The open PDF is kept between
// renders of the same unchanged file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ZyvOCRHelper/protocol/ocr_records.h"
#include "ZyvOCRHelper/protocol/render_command.h"
#include "ZyvOCRHelper/protocol/settings_records.h"
#include "ZyvOCRHelper/recognition/source_identity.h"
#include "base/json/json.h"
#include "base/threadpool/threadpool.h"
#include "platform/imageio/bitmap.h"
#include "platform/pdfkit/document.h"

namespace zyvocr {

struct ZyvOCRPageSessionRequest {
  struct Render {
    RenderRequest input;
    std::string sourceIdentity;  // empty: not checked
    std::string outputPath;
    bool retainImage = false;
    bool inspectBlank = false;
  };
  struct Layout {
    std::string imageToken;
    SettingsPayload settings;
  };
  struct Reset {};

  std::string requestId;
  std::variant<Reset, Render, Layout> operation;

  // Throws HelperError for an unsupported version or operation and an empty requestId, and the
  // decoder's error for anything else.
  static ZyvOCRPageSessionRequest fromJSON(const base::json::Value& value);
};

struct ZyvOCRPageSessionResponse {
  struct Preview {
    RenderResponse render;
  };
  struct RetainedImage {
    RenderResponse render;
    std::string sha256;
    std::string token;
    bool probablyBlank = false;
  };
  struct Layout {
    OCRPagePayload page;
  };
  struct Failure {
    std::string message;
  };
  struct Reset {};
  using Result = std::variant<Preview, RetainedImage, Layout, Failure, Reset>;

  std::string requestId;
  Result result;

  base::json::Value toJSON() const;
};

class ZyvOCRPageSession {
 public:
  ZyvOCRPageSession() = default;

  // Answers every line of standard input until it ends. Throws only when an answer line cannot
  // be written.
  void run();

  // The answer to one request line; never throws.
  ZyvOCRPageSessionResponse answer(const std::string& line);

  // Draws the page and writes the PNG. Throws the failure to report.
  ZyvOCRPageSessionResponse::Result render(const RenderRequest& input, const std::string& sourceIdentity,
                                           const std::string& outputPath, bool retainImage, bool inspectBlank);

  // How often a PDF was opened so far (the open document is reused for an unchanged file).
  std::int64_t pdfOpenCount() const { return pdfOpenCount_; }

 private:
  struct Document {
    std::string path;
    ZyvOCRSourceIdentity identity;
    platform::pdfkit::Document pdf;
  };
  struct RetainedImage {
    std::string token;
    std::shared_ptr<const platform::imageio::Bitmap> pixels;
  };

  ZyvOCRPageSessionResponse::Result perform(const ZyvOCRPageSessionRequest& request);
  ZyvOCRPageSessionResponse::Result layout(const ZyvOCRPageSessionRequest::Layout& request);

  std::optional<Document> document_;
  std::optional<RetainedImage> retainedImage_;
  std::int64_t pdfOpenCount_ = 0;
  std::unique_ptr<base::threadpool::ThreadPool> orientationThreads_;  // made on first use
};

}  // namespace zyvocr
