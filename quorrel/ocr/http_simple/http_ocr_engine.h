// A remote OCR server: each raster is posted to it and its reply read back as words.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorrel/ocr/ocr_engine.h"

namespace quorrel::ocr::http_simple {

class HttpOcrEngine final : public OcrEngine {
 public:
  // `headers` are sent in this order; `hedge_delays_ms` are the start delays of hedged requests.
  HttpOcrEngine(std::string name, std::string url, std::vector<std::pair<std::string, std::string>> headers,
                std::vector<std::uint64_t> hedge_delays_ms);

  std::string name() const override { return name_; }

  // Not available yet: throws quorrel::error::QuorrelError saying so.
  std::vector<OcrResult> recognize(std::span<const std::uint8_t> image, std::uint32_t width, std::uint32_t height,
                                   const OcrOptions& options) const override;

  const std::string& url() const { return url_; }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  const std::vector<std::uint64_t>& hedge_delays_ms() const { return hedge_delays_ms_; }

 private:
  std::string name_;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::vector<std::uint64_t> hedge_delays_ms_;
};

}  // namespace quorrel::ocr::http_simple
