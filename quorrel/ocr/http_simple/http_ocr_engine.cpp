/*
 * Turns one raster into recognised words by encoding it as a PNG, posting it to the OCR server and
 * parsing the JSON reply. The PNG is built once and shared by all attempts, which run in a loop
 * over one client. Each attempt ends in a body, which is parsed and returned, or in a failure,
 * which is either thrown or followed by a computed wait and another pass. The engine's own fields
 * are only read during a call; the client, the attempt count and the record of whether a server
 * ever answered live on the call's stack.
 */
#include "quorrel/ocr/http_simple/http_ocr_engine.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <thread>

#include "base/trace/switches.h"
#include "platform/imageio/encoders.h"
#include "quorrel/ocr/http_simple/http_ocr_response.h"
#include "quorrel/ocr/ocr_failure.h"

namespace quorrel::ocr::http_simple {

namespace {

// When set, a parsed reply and each failure about to be retried write a trace line; a failure that
// ends the call writes none.
constexpr const char* kDebugSwitch = "QUORREL_DEBUG_OCR";

// Phrases of a dropped or reset connection in the client's texts (lower-cased): a server that is
// restarting, worth trying again soon.
constexpr std::array<std::string_view, 5> kResetPhrases = {"connection reset", "hang up", "broken pipe",
                                                           "connection closed", "incompletemessage"};

// Changes only A to Z, byte by byte, so the result does not depend on the locale and UTF-8
// sequences stay intact.
std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string pngOf(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height) {
  std::string png;
  const auto result = zyvocr::platform::imageio::encodePngSamples(
      rgb, width, height, 3, std::nullopt, [&](std::span<const std::uint8_t> bytes) {
        png.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
      });
  if (result == zyvocr::platform::imageio::PngEncoding::written) return png;
  // A zero side needs zero bytes and so passes the size check in recognize; its encoding failure
  // gets a text of its own here.
  if (width == 0 || height == 0) throw ocr_failure("failed to encode the image as PNG: the image has no pixels");
  throw ocr_failure("failed to encode the image as PNG");
}

}  // namespace

HttpOcrEngine::HttpOcrEngine(std::string name, std::string url, std::vector<std::pair<std::string, std::string>> headers,
                             std::vector<std::uint64_t> hedge_delays_ms)
    : HttpOcrEngine(std::move(name), std::move(url), std::move(headers), std::move(hedge_delays_ms), HttpOcrLimits{},
                    HttpOcrClock{}) {}

HttpOcrEngine::HttpOcrEngine(std::string name, std::string url, std::vector<std::pair<std::string, std::string>> headers,
                             std::vector<std::uint64_t> hedge_delays_ms, HttpOcrLimits limits, HttpOcrClock clock)
    : name_(std::move(name)),
      url_(std::move(url)),
      headers_(std::move(headers)),
      hedge_delays_ms_(std::move(hedge_delays_ms)),
      limits_(limits),
      clock_(std::move(clock)) {}

HttpOutcome HttpOcrEngine::send_hedged(HttpOcrClient& client, std::shared_ptr<const std::string> png,
                                       const std::string& language, const Cancellation* cancellation) const {
  // Filled by position, so the order must match OcrRequest's fields: the time-out and the reply
  // limit have the same type, and swapping them would still compile.
  const OcrRequest request{url_, headers_, std::move(png), language, limits_.request_timeout_ms,
                           limits_.max_reply_bytes};
  // send needs at least one delay, so an empty list must take the single-request path.
  if (hedge_delays_ms_.empty()) return send_one(client, request, cancellation);
  return client.send(request, hedge_delays_ms_, cancellation);
}

std::uint64_t HttpOcrEngine::retry_delay_ms(const HttpError& error, std::uint32_t attempt) const {
  std::uint64_t base = 0;
  const std::string lower = asciiLower(error.message);
  const bool reset = std::any_of(kResetPhrases.begin(), kResetPhrases.end(),
                                 [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; });
  // A reset ignores the attempt number: with the default limits, attempt 6 waits 500 ms plus
  // jitter here instead of 10000 ms plus jitter.
  if (reset) {
    base = limits_.reset_retry_delay_ms;
  } else {
    // backoff_base × 2^(attempt − 1), saturating at the maximum.
    const std::uint32_t shift = attempt == 0 ? 0 : attempt - 1;
    // Shifting a 64-bit value by 64 or more is undefined, so 0 marks a factor that does not fit.
    const std::uint64_t factor = shift >= 64 ? 0 : std::uint64_t{1} << shift;
    const bool overflows = factor == 0 || (limits_.backoff_base_ms != 0 &&
                                           factor > std::numeric_limits<std::uint64_t>::max() / limits_.backoff_base_ms);
    // With the defaults, attempts 1 to 5 give 1000, 2000, 4000, 8000 and 10000 ms, the last cut
    // down from 16000.
    base = overflows ? limits_.backoff_max_ms : std::min(limits_.backoff_base_ms * factor, limits_.backoff_max_ms);
  }
  std::uint64_t jitter = 0;
  if (limits_.jitter_max_ms != 0) {
    const auto sinceEpoch = clock_.now().time_since_epoch();
    // A clock set before 1970 gives no jitter; a negative remainder would turn into a huge
    // unsigned number.
    if (sinceEpoch.count() >= 0) {
      const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() % 1'000'000'000;
      // The nanoseconds within the current second serve as the varying number: 123456789 % 501
      // gives 369 ms with the default maximum of 500.
      jitter = static_cast<std::uint64_t>(nanos) % (limits_.jitter_max_ms + 1);
    }
  }
  return base > std::numeric_limits<std::uint64_t>::max() - jitter ? std::numeric_limits<std::uint64_t>::max()
                                                                    : base + jitter;
}

std::vector<OcrResult> HttpOcrEngine::recognize(std::span<const std::uint8_t> image, std::uint32_t width,
                                                std::uint32_t height, const OcrOptions& options) const {
  // Three bytes a pixel; bytes past the last pixel are not used. 32-bit sides cannot overflow 64 bits.
  const std::uint64_t needed = std::uint64_t{width} * height * 3;
  if (needed > image.size()) throw ocr_failure("failed to create image buffer from raw RGB data");
  const auto png = std::make_shared<const std::string>(pngOf(image.first(static_cast<std::size_t>(needed)), width, height));

  const Cancellation* cancellation = options.cancellation.get();
  // Runs before each attempt and after each failed one, but not after a success, so a reply that
  // has already arrived is still returned.
  const auto stopIfCancelled = [cancellation] {
    if (cancellation == nullptr) return;
    if (std::optional<std::string> reason = cancellation->reason()) throw ocr_failure(std::move(*reason));
  };
  HttpOcrClient client;
  // A configured maximum of 0 still sends one attempt.
  const std::uint32_t limit = std::max<std::uint32_t>(limits_.max_attempts, 1);
  // Whether every attempt so far failed without any server answering.
  bool noReplyYet = true;
  for (std::uint32_t attempt = 1;; ++attempt) {
    stopIfCancelled();
    HttpOutcome outcome = send_hedged(client, png, options.language, cancellation);
    if (auto* body = std::get_if<std::string>(&outcome)) {
      std::vector<OcrResult> results;
      // Taken now because the body is emptied before the trace line reports its length.
      const std::size_t bodyBytes = body->size();
      try {
        results = parse_http_ocr_response(*body).into_results();
        // The body is not needed past its length.
        std::string().swap(*body);
      } catch (const ReplyFormatError& error) {
        // The body is released only after parsing succeeds, so its start can still be quoted here.
        // This throw leaves the loop: an unreadable reply is not retried.
        throw ocr_failure(unparseable_reply_text(error.what(), *body));
      }
      if (zyvocr::base::trace::switchIsSet(kDebugSwitch)) {
        zyvocr::base::trace::writeTraceLine("[ocr-http] " + std::to_string(bodyBytes) + " bytes -> " +
                                            std::to_string(results.size()) + " result(s)\n");
      }
      return results;
    }
    const HttpError& error = std::get<HttpError>(outcome);
    // Must come before the failure is sorted, so that a cancelled call reports the cancellation's
    // reason and not EngineUnavailable or the client's text.
    stopIfCancelled();
    // One answer from a server, even an error status, clears this for the rest of the call.
    noReplyYet = noReplyYet && !error.reached_server;
    if (attempt >= limit && noReplyYet) throw EngineUnavailable(error.message);
    if (attempt >= limit || !is_retryable(error)) throw ocr_failure(error.message);
    const std::uint64_t delay = retry_delay_ms(error, attempt);
    if (zyvocr::base::trace::switchIsSet(kDebugSwitch)) {
      zyvocr::base::trace::writeTraceLine("[ocr-http] attempt " + std::to_string(attempt) + "/" +
                                          std::to_string(limit) + " failed (" + error.message + "); retrying in " +
                                          std::to_string(delay) + "ms\n");
    }
    // Milliseconds are counted in a signed type, so a larger unsigned delay would become negative
    // without this cap.
    const std::chrono::milliseconds wait(std::min<std::uint64_t>(delay, std::numeric_limits<std::int64_t>::max()));
    // A supplied sleep takes precedence even when the call has a cancellation; a cancel during the
    // wait is then noticed at the top of the next pass.
    if (clock_.sleep) {
      clock_.sleep(wait);
    } else if (cancellation != nullptr) {
      cancellation->wait_for(wait);
    } else {
      std::this_thread::sleep_for(wait);
    }
  }
}

}  // namespace quorrel::ocr::http_simple
