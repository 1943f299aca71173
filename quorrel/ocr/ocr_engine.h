// The OCR engine interface: one rendered page raster in, the recognised words with their boxes out.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorrel/ocr/cancellation.h"

namespace quorrel::ocr {

// One recognised word. Coordinates are raster pixels, origin at the raster's top-left corner, y
// growing downwards.
struct OcrResult {
  std::string text;  // UTF-8, as the engine reports it
  // [x0, y0, x1, y1]: top-left and bottom-right corners.
  std::array<float, 4> bbox{};
  // The engine's own scale: 0 to 1 for Tesseract, the server's number for an OCR server.
  float confidence = 0;
  // Four (x, y) corners in the order the engine gave them; only OCR servers report them.
  std::optional<std::array<std::array<float, 2>, 4>> polygon;
  friend bool operator==(const OcrResult&, const OcrResult&) = default;
};

// Per-call options of `recognize`.
struct OcrOptions {
  // The configured "+"-joined language list, exactly as configured; each engine interprets it.
  std::string language;
  // Resolution the raster was rendered at, dots per inch.
  float dpi = 0;
  // When set, the recognition stops soon after it is cancelled and fails with its reason.
  std::shared_ptr<const Cancellation> cancellation = nullptr;
  // The raster is a scanned page drawn at its image's own pixel density. A scan may be placed on a
  // page of any size, so `dpi` then says nothing reliable about how large its text is: an engine
  // that sizes its layout analysis by the resolution judges the size from the text instead.
  bool scan = false;
};

// An engine is shared by the parser and every OCR task running at once: it never changes after
// construction and its operations may run concurrently from several threads.
class OcrEngine {
 public:
  virtual ~OcrEngine() = default;

  virtual std::string name() const = 0;

  // Whether rasters should come with one byte (luminance) per pixel rather than three (red,
  // green, blue).
  virtual bool prefers_grayscale() const { return false; }

  // Recognises `image`: `height` rows of `width` pixels, top row first, no row padding, in the
  // format `prefers_grayscale` asks for. Blocks until done; call it on a worker thread. All
  // per-call state lives in the call. Returns the words in the engine's order; throws
  // quorrel::error::QuorrelError whose message is the failure's text.
  virtual std::vector<OcrResult> recognize(std::span<const std::uint8_t> image, std::uint32_t width,
                                           std::uint32_t height, const OcrOptions& options) const = 0;

 protected:
  OcrEngine() = default;
  OcrEngine(const OcrEngine&) = default;
  OcrEngine& operator=(const OcrEngine&) = default;
};

}  // namespace quorrel::ocr
