// A remote OCR server: each raster is posted to it as a PNG and its JSON reply read back as words.
// Passing failures are retried with growing delays; with several hedge delays each attempt sends
// further requests when the first ones are slow, and the first success wins.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quorrel/ocr/http_simple/http_client.h"
#include "quorrel/ocr/ocr_engine.h"

namespace quorrel::ocr::http_simple {

// The engine's fixed values; no setting changes them.
struct HttpOcrLimits {
  std::uint64_t backoff_base_ms = 1000;
  std::uint64_t backoff_max_ms = 10000;
  std::uint64_t jitter_max_ms = 500;
  std::uint64_t reset_retry_delay_ms = 500;
  std::uint64_t request_timeout_ms = 60000;
  std::uint32_t max_attempts = 10;
  // Largest reply body read; a larger one fails the call without a retry.
  std::uint64_t max_reply_bytes = std::uint64_t{64} << 20;
};

// The wall clock the jitter reads and the sleep between attempts. Without a sleep of its own the
// engine waits on the call's cancellation (or sleeps plainly when the call has none).
struct HttpOcrClock {
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;
};

class HttpOcrEngine final : public OcrEngine {
 public:
  // `headers` are sent in this order; `hedge_delays_ms` are the start delays of an attempt's
  // requests (none: one request at once).
  HttpOcrEngine(std::string name, std::string url, std::vector<std::pair<std::string, std::string>> headers,
                std::vector<std::uint64_t> hedge_delays_ms);
  // For tests: other fixed values and another clock.
  HttpOcrEngine(std::string name, std::string url, std::vector<std::pair<std::string, std::string>> headers,
                std::vector<std::uint64_t> hedge_delays_ms, HttpOcrLimits limits, HttpOcrClock clock);

  std::string name() const override { return name_; }

  // Posts the raster (three bytes a pixel) as a PNG until an attempt succeeds, the failure is not
  // worth another attempt or the attempts are used up; returns the reply's words. Throws
  // quorrel::error::QuorrelError with the raster's, the encoder's, the client's or the reply's
  // failure text: ocr::EngineUnavailable when every attempt failed without any reply (no server
  // there), the cancellation's reason once the options' cancellation is cancelled.
  std::vector<OcrResult> recognize(std::span<const std::uint8_t> image, std::uint32_t width, std::uint32_t height,
                                   const OcrOptions& options) const override;

  // One attempt: one request per hedge delay (one at once without any), first success wins.
  HttpOutcome send_hedged(HttpOcrClient& client, std::shared_ptr<const std::string> png, const std::string& language,
                          const Cancellation* cancellation = nullptr) const;

  // The wait after failed attempt `attempt` (from 1): the reset delay when the failure reads as a
  // dropped connection, else the doubling back-off up to its maximum; plus the clock's jitter.
  std::uint64_t retry_delay_ms(const HttpError& error, std::uint32_t attempt) const;

  const std::string& url() const { return url_; }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  const std::vector<std::uint64_t>& hedge_delays_ms() const { return hedge_delays_ms_; }
  const HttpOcrLimits& limits() const { return limits_; }

 private:
  std::string name_;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::vector<std::uint64_t> hedge_delays_ms_;
  HttpOcrLimits limits_;
  HttpOcrClock clock_;
};

}  // namespace quorrel::ocr::http_simple
