// The HTTP side of the OCR-server engine: one client per recognition call (a libcurl multi handle
// whose connections the call's attempts and hedges share), multipart POSTs of one PNG, started
// after given delays, the first success winning, and the client's failures with their kinds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/curl/curl.h"
#include "quorrel/ocr/cancellation.h"

namespace quorrel::ocr::http_simple {

// A failure of the HTTP client. `message` is the whole text: kind, status, address and cause.
struct HttpError {
  enum class Kind {
    Builder,   // the request cannot be built: invalid address, header name or value
    Connect,   // no connection (name look-up, refusal, TLS)
    Timeout,   // the exchange outran its time-out
    Request,   // sending the request or reading the reply broke off
    Status,    // the server answered 400 to 599
    Redirect,  // too many redirects
    TooLarge,  // the reply outgrew the limit
    Cancelled, // the recognition was cancelled
  };
  Kind kind = Kind::Request;
  std::optional<long> status;
  std::string message;
  // False when no server answered at all: no connection could be made, or none within the time-out.
  bool reached_server = true;
};

// Time-outs, connection failures, broken transfers and the statuses 408, 425, 429, 500, 502, 503
// and 504: the failures a later attempt may not meet.
bool is_retryable(const HttpError& error);

// The reply body as text (ill-formed UTF-8 replaced), or the failure.
using HttpOutcome = std::variant<std::string, HttpError>;

// One POST's content; the PNG is shared by every request of a call.
struct OcrRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<const std::string> png;
  std::string language;
  std::uint64_t timeout_ms = 60000;
  std::uint64_t max_reply_bytes = 0;
};

// `url` for messages: without user name, password, query and fragment, which may hold secrets.
std::string url_for_messages(std::string_view url);

// The builder failure of a request whose address or headers cannot be sent; nothing when it can.
std::optional<HttpError> request_problem(const OcrRequest& request);

class HttpOcrClient {
 public:
  HttpOcrClient();
  HttpOcrClient(const HttpOcrClient&) = delete;
  HttpOcrClient& operator=(const HttpOcrClient&) = delete;

  // One POST per entry of `start_delays_ms`, each sent once its delay (from now) has run out. The
  // first success returns at once: requests still running are dropped and those not yet started
  // are never sent. When every one failed, the failure that came last. `start_delays_ms` is not
  // empty.
  // Once `cancellation` (when given) is cancelled, everything is dropped and the outcome is a
  // Cancelled failure with its reason.
  HttpOutcome send(const OcrRequest& request, std::span<const std::uint64_t> start_delays_ms,
                   const Cancellation* cancellation = nullptr);

 private:
  zyvocr::base::curl::CurlMulti multi_;
};

// One POST: a multipart form of part "file" (the PNG, "image.png", "image/png") then part
// "language" (the text as given), the configured headers after the form's own, a time-out over
// the whole exchange.
HttpOutcome send_one(HttpOcrClient& client, const OcrRequest& request, const Cancellation* cancellation = nullptr);

}  // namespace quorrel::ocr::http_simple
