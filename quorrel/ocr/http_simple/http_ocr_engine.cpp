#include "quorrel/ocr/http_simple/http_ocr_engine.h"

#include "quorrel/ocr/ocr_failure.h"

namespace quorrel::ocr::http_simple {

HttpOcrEngine::HttpOcrEngine(std::string name, std::string url, std::vector<std::pair<std::string, std::string>> headers,
                             std::vector<std::uint64_t> hedge_delays_ms)
    : name_(std::move(name)),
      url_(std::move(url)),
      headers_(std::move(headers)),
      hedge_delays_ms_(std::move(hedge_delays_ms)) {}

std::vector<OcrResult> HttpOcrEngine::recognize(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t,
                                                const OcrOptions&) const {
  throw ocr_failure("recognition on an OCR server is not available in this build");
}

}  // namespace quorrel::ocr::http_simple
