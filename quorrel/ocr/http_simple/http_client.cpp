/*
 * Posts a PNG image to an OCR server as a multipart form and returns the reply text or a
 * classified HttpError, racing copies of the request when several start delays are given. send
 * validates the request, then one loop on a single multi handle starts the copies that are due,
 * drives them, turns ended ones into outcomes and sleeps until something happens. receiveBody
 * leaves its verdict in flags of the Transfer for outcomeOf, because libcurl reports both refusals
 * as the same write error. The function table may be used only once libcurl() has answered one,
 * which parsedUrl and the constructor test.
 */
#include "quorrel/ocr/http_simple/http_client.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include "base/unicode/convert.h"
#include "quorrel/ocr/http_simple/http_ocr_response.h"
#include "quorrel/ocr/http_status.h"

namespace quorrel::ocr::http_simple {

namespace {

using zyvocr::base::curl::appendHeader;
using zyvocr::base::curl::CurlEasy;
using zyvocr::base::curl::CurlMime;
using zyvocr::base::curl::CurlSlist;
using Clock = std::chrono::steady_clock;

// libcurl's table, for code reached only once libcurl() has answered one: every handle comes from it.
const zyvocr::base::curl::CurlApi& api() { return *zyvocr::base::curl::libcurl(); }

struct CurlUrlCleanup {
  void operator()(CURLU* url) const { api().curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;

// Owns a string allocated by libcurl, which must go back through curl_free. Views of it end with
// this object, so callers copy what they return.
struct CurlText {
  char* text = nullptr;
  ~CurlText() { api().curl_free(text); }
};

// The parsed address when it is an absolute http or https URL.
CurlUrl parsedUrl(std::string_view url) {
  if (zyvocr::base::curl::libcurl() == nullptr) return nullptr;
  CurlUrl parsed(api().curl_url());
  // With flags 0 libcurl does not guess a missing scheme, so a bare host name is refused here.
  if (!parsed || api().curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return nullptr;
  CurlText scheme;
  if (api().curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK) return nullptr;
  const std::string_view name(scheme.text);
  if (name != "http" && name != "https") return nullptr;
  return parsed;
}

// RFC 9110 token characters.
bool isTokenCharacter(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61).
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Visible characters, space, tab and bytes from 0x80: no line break can end the header early.
bool isValueCharacter(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

HttpError errorWith(HttpError::Kind kind, std::string message) { return HttpError{kind, std::nullopt, std::move(message)}; }

// One POST in flight on the multi handle; removed from it and freed with this object.
struct Transfer {
  CURLM* multi = nullptr;
  CurlEasy easy;
  CurlMime form;
  CurlSlist headers;
  std::string body;
  std::uint64_t maxBytes = 0;
  bool tooLarge = false;
  bool errorStatus = false;
  bool added = false;
  char errorText[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    // Runs before the members are destroyed, so the easy handle leaves the multi handle while it
    // still exists. `added` stays false for a transfer that never got that far.
    if (added) api().curl_multi_remove_handle(multi, easy.get());
  }
};

bool isErrorStatus(long status) { return status >= 400 && status <= 599; }

std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  long status = 0;
  api().curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  // An error status says everything; its body is not read.
  if (isErrorStatus(status)) {
    transfer.errorStatus = true;
    // Returning fewer bytes than were offered makes libcurl end the transfer.
    return 0;
  }
  // The body never exceeds maxBytes, so this subtraction cannot wrap, whereas adding the sizes
  // could. With a limit of 100 and 80 held, 20 more bytes fit and 21 are refused.
  if (bytes > transfer.maxBytes - transfer.body.size()) {
    transfer.tooLarge = true;
    return 0;
  }
  if (transfer.body.empty()) {
    // One allocation of the announced size rather than doublings that briefly hold three times
    // a large reply.
    curl_off_t announced = -1;
    // The length is -1 when the server announces none. One above the limit is not reserved, so a
    // header alone cannot cause a huge allocation.
    if (api().curl_easy_getinfo(transfer.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0 && static_cast<std::uint64_t>(announced) <= transfer.maxBytes) {
      transfer.body.reserve(static_cast<std::size_t>(announced));
    }
  }
  transfer.body.append(data, bytes);
  return bytes;
}

std::string statusMessage(long status, const std::string& url) {
  const char* side = status < 500 ? "client" : "server";
  return std::string("HTTP status ") + side + " error (" + http_status_text(status) + ") for url (" + url + ")";
}

// What a finished transfer yields.
HttpOutcome outcomeOf(Transfer& transfer, CURLcode code, const OcrRequest& request) {
  const std::string url = url_for_messages(request.url);
  long status = 0;
  api().curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  // receiveBody's stop at an error status arrives as a failure code, so the flag is tested as
  // well. An error reply without a body comes with CURLE_OK and takes the same branch.
  if (code == CURLE_OK || transfer.errorStatus) {
    if (isErrorStatus(status)) return HttpError{HttpError::Kind::Status, status, statusMessage(status, url)};
    if (code == CURLE_OK) return zyvocr::base::unicode::wellFormedUTF8(std::move(transfer.body));
  }
  // The limit can trip in two places: receiveBody counting the bytes that arrive, or libcurl
  // comparing the announced length with CURLOPT_MAXFILESIZE_LARGE.
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    return errorWith(HttpError::Kind::TooLarge, "OCR server reply for url (" + url + ") exceeds " +
                                                    std::to_string(request.max_reply_bytes) + " bytes");
  }
  // libcurl's text may quote what the server sent.
  const std::string detail =
      escape_controls(zyvocr::base::unicode::wellFormedUTF8(transfer.errorText[0] != '\0' ? transfer.errorText : api().curl_easy_strerror(code)));
  const std::string sending = "error sending request for url (" + url + "): ";
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: {
      HttpError error = errorWith(HttpError::Kind::Timeout, sending + "operation timed out (" + detail + ")");
      curl_off_t connected = 0;
      // A connect time of zero is taken to mean that time ran out before a connection stood, so
      // the server is marked as not reached.
      if (api().curl_easy_getinfo(transfer.easy.get(), CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK &&
          connected == 0) {
        error.reached_server = false;
      }
      return error;
    }
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: {
      HttpError error = errorWith(HttpError::Kind::Connect, sending + "error trying to connect: " + detail);
      error.reached_server = false;
      return error;
    }
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      // The server closed the connection early: a restarting server, treated as a reset.
      return errorWith(HttpError::Kind::Request, sending + "connection closed before message completed (" + detail + ")");
    // These come from the request itself, so they become Builder failures, which is_retryable
    // turns down.
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return errorWith(HttpError::Kind::Builder, "builder error for url (" + url + "): " + detail);
    case CURLE_TOO_MANY_REDIRECTS:
      return errorWith(HttpError::Kind::Redirect, "error following redirect for url (" + url + "): " + detail);
    default:
      // Broken sends and receives ("Send failure: Broken pipe", "Recv failure: Connection reset by
      // peer") and whatever else ends a transfer.
      return errorWith(HttpError::Kind::Request, sending + detail);
  }
}

// A transfer of `request` ready to be added to the multi handle; a builder failure when libcurl
// refuses a part of it.
std::variant<std::unique_ptr<Transfer>, HttpError> prepare(CURLM* multi, const OcrRequest& request) {
  auto transfer = std::make_unique<Transfer>();
  transfer->multi = multi;
  transfer->maxBytes = request.max_reply_bytes;
  transfer->easy.reset(api().curl_easy_init());
  // On refusal the half-built transfer is freed on return; it was never added to the multi handle.
  const auto refused = [&] {
    return errorWith(HttpError::Kind::Builder,
                     "builder error for url (" + url_for_messages(request.url) + "): the request could not be set up");
  };
  if (!transfer->easy) return refused();
  CURL* c = transfer->easy.get();
  transfer->form.reset(api().curl_mime_init(c));
  if (!transfer->form) return refused();
  curl_mimepart* file = api().curl_mime_addpart(transfer->form.get());
  curl_mimepart* language = api().curl_mime_addpart(transfer->form.get());
  // libcurl copies the data of both parts, so each copy of the request holds its own image bytes.
  // request.png must point to an image, as it is dereferenced unchecked.
  if (file == nullptr || language == nullptr || api().curl_mime_name(file, "file") != CURLE_OK ||
      api().curl_mime_filename(file, "image.png") != CURLE_OK || api().curl_mime_type(file, "image/png") != CURLE_OK ||
      api().curl_mime_data(file, request.png->data(), request.png->size()) != CURLE_OK ||
      api().curl_mime_name(language, "language") != CURLE_OK ||
      api().curl_mime_data(language, request.language.data(), request.language.size()) != CURLE_OK) {
    return refused();
  }
  // No "Expect: 100-continue" round trip before large bodies; then the configured headers in
  // order ("Name;" is libcurl's way to send an empty value).
  if (!appendHeader(transfer->headers, "Expect:")) return refused();
  for (const auto& [name, value] : request.headers) {
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    if (!appendHeader(transfer->headers, line.c_str())) return refused();
  }
  // The limit counts from each transfer's own start: with 5000 ms, a copy started at 2000 ms may
  // run until 7000 ms. libcurl reads 0 as no limit.
  const auto timeout = static_cast<long>(std::min<std::uint64_t>(request.timeout_ms, LONG_MAX));
  if (api().curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()) != CURLE_OK) return refused();
  api().curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed, so the scheme is restricted for their targets as well as for the first
  // address.
  api().curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api().curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api().curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  api().curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api().curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
  api().curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api().curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout);
  // libcurl keeps plain pointers to the form, the header list, the error buffer and the transfer
  // itself. They live in one heap object, so moving the unique_ptr leaves them valid.
  api().curl_easy_setopt(c, CURLOPT_MIMEPOST, transfer->form.get());
  api().curl_easy_setopt(c, CURLOPT_HTTPHEADER, transfer->headers.get());
  // libcurl treats 0 as no limit here, but receiveBody still refuses the first byte when
  // max_reply_bytes is 0.
  api().curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<std::uint64_t>(request.max_reply_bytes, INT64_MAX)));
  api().curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receiveBody);
  api().curl_easy_setopt(c, CURLOPT_WRITEDATA, transfer.get());
  api().curl_easy_setopt(c, CURLOPT_ERRORBUFFER, transfer->errorText);
  return transfer;
}

}  // namespace

bool is_retryable(const HttpError& error) {
  switch (error.kind) {
    case HttpError::Kind::Connect:
    case HttpError::Kind::Timeout:
    case HttpError::Kind::Request:
      return true;
    case HttpError::Kind::Status: {
      // A Status error without a number counts as 0 and is not retried.
      const long s = error.status.value_or(0);
      return s == 408 || s == 425 || s == 429 || s == 500 || s == 502 || s == 503 || s == 504;
    }
    default:
      return false;
  }
}

std::string url_for_messages(std::string_view url) {
  CurlUrl parsed = parsedUrl(url);
  if (!parsed) return "<invalid URL>";
  // Drops the parts that may carry credentials or keys; scheme, host, port and path remain for the
  // message.
  for (const auto part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY,
                          CURLUPART_FRAGMENT}) {
    api().curl_url_set(parsed.get(), part, nullptr, 0);
  }
  CurlText text;
  if (api().curl_url_get(parsed.get(), CURLUPART_URL, &text.text, 0) != CURLUE_OK) return "<invalid URL>";
  return text.text;
}

std::optional<HttpError> request_problem(const OcrRequest& request) {
  if (!parsedUrl(request.url)) {
    return errorWith(HttpError::Kind::Builder, "builder error: the OCR server address is not an http or https URL");
  }
  const std::string prefix = "builder error for url (" + url_for_messages(request.url) + "): ";
  for (const auto& [name, value] : request.headers) {
    // all_of is true for an empty range, so an empty name needs its own test; an empty value is
    // allowed. The messages quote neither name nor value.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return isTokenCharacter(static_cast<unsigned char>(c)); })) {
      return errorWith(HttpError::Kind::Builder, prefix + "invalid HTTP header name");
    }
    if (!std::all_of(value.begin(), value.end(), [](char c) { return isValueCharacter(static_cast<unsigned char>(c)); })) {
      return errorWith(HttpError::Kind::Builder, prefix + "failed to parse header value");
    }
  }
  return std::nullopt;
}

HttpOcrClient::HttpOcrClient() {
  // Without libcurl multi_ stays null, and send reports that rather than the constructor.
  if (zyvocr::base::curl::libcurl() != nullptr) multi_.reset(api().curl_multi_init());
}

HttpOutcome HttpOcrClient::send(const OcrRequest& request, std::span<const std::uint64_t> start_delays_ms,
                                const Cancellation* cancellation) {
  if (!multi_) {
    const std::string problem = zyvocr::base::curl::libcurlProblem();
    return errorWith(HttpError::Kind::Builder,
                     "builder error: the HTTP client could not be created" + (problem.empty() ? "" : ": " + problem));
  }
  if (auto problem = request_problem(request)) return *problem;
  const Clock::time_point begin = Clock::now();
  // One copy of the request. It goes from waiting to started to finished; `transfer` is null
  // before the start and again once its outcome has been read.
  struct Slot {
    Clock::time_point start;
    std::unique_ptr<Transfer> transfer;
    bool started = false;
    bool finished = false;
  };
  std::vector<Slot> slots;
  for (const std::uint64_t delay : start_delays_ms) {
    // The cap of 2^40 ms, about 35 years, keeps the sum with the clock in range: in nanoseconds it
    // is about 1.1e18, which fits a signed 64-bit count.
    const auto wait = std::chrono::milliseconds(std::min<std::uint64_t>(delay, std::uint64_t{1} << 40));
    slots.push_back({begin + wait, nullptr});
  }
  std::optional<HttpError> lastFailure;
  std::size_t finished = 0;
  while (true) {
    if (cancellation != nullptr) {
      // Returning drops every transfer with `slots`: no request of a cancelled parse stays open.
      if (std::optional<std::string> reason = cancellation->reason()) {
        return errorWith(HttpError::Kind::Cancelled, std::move(*reason));
      }
    }
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> nextStart;
    for (auto& slot : slots) {
      if (slot.started) continue;
      if (slot.start > now) {
        // Takes the earliest pending start, so the delays may come in any order.
        nextStart = nextStart ? std::min(*nextStart, slot.start) : slot.start;
        continue;
      }
      // Set before prepare, so a copy that fails to set up is not tried again on the next pass.
      // Its failure does not stop the others.
      slot.started = true;
      auto prepared = prepare(multi_.get(), request);
      if (auto* failure = std::get_if<HttpError>(&prepared)) {
        lastFailure = std::move(*failure);
        slot.finished = true;
        ++finished;
        continue;
      }
      slot.transfer = std::move(std::get<std::unique_ptr<Transfer>>(prepared));
      if (api().curl_multi_add_handle(multi_.get(), slot.transfer->easy.get()) != CURLM_OK) {
        lastFailure = errorWith(HttpError::Kind::Builder, "builder error for url (" + url_for_messages(request.url) +
                                                              "): the request could not be started");
        slot.finished = true;
        ++finished;
        continue;
      }
      slot.transfer->added = true;
    }
    int running = 0;
    api().curl_multi_perform(multi_.get(), &running);
    int queued = 0;
    while (CURLMsg* message = api().curl_multi_info_read(multi_.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      for (auto& slot : slots) {
        // A finished slot may have lost its transfer already, so both are checked before the
        // handles are compared.
        if (!slot.transfer || slot.finished || slot.transfer->easy.get() != message->easy_handle) continue;
        slot.finished = true;
        ++finished;
        // Must come before the reset, since it moves the body out and reads the handle's status.
        HttpOutcome outcome = outcomeOf(*slot.transfer, message->data.result, request);
        // The transfer is freed here; `message` is not read again.
        slot.transfer.reset();
        // The first success ends the attempt; the remaining transfers go with `slots`.
        if (std::holds_alternative<std::string>(outcome)) return outcome;
        // The failure handled last is the one reported. With starts at 0 and 2000 ms, a 503 at 500
        // ms neither ends the loop nor hastens the second copy, whose own result then decides.
        lastFailure = std::get<HttpError>(std::move(outcome));
        break;
      }
    }
    // Each slot that finishes without success sets lastFailure, so once all slots are finished it
    // holds a value.
    if (finished == slots.size()) return *lastFailure;
    // Wait for network activity, but no longer than until the next request is due.
    int waitMs = 1000;
    if (nextStart) {
      // Rounded up so that a start 0.4 ms away waits 1 ms instead of spinning on zero waits. A
      // start already past gives 0.
      const auto until = std::chrono::ceil<std::chrono::milliseconds>(*nextStart - Clock::now()).count();
      waitMs = static_cast<int>(std::clamp<long long>(until, 0, 1000));
    }
    // Lets a cancel from another thread end the wait at once; the next pass then reads the reason.
    // Without a cancellation the count passed is 0 and this entry is ignored.
    curl_waitfd wake{cancellation != nullptr ? cancellation->wake_fd() : -1, CURL_WAIT_POLLIN, 0};
    api().curl_multi_poll(multi_.get(), cancellation != nullptr ? &wake : nullptr, cancellation != nullptr ? 1 : 0,
                          waitMs, nullptr);
  }
}

// A single delay of 0 means one copy, started at once, with no hedging. The span points at the
// local `now`, which outlives the call.
HttpOutcome send_one(HttpOcrClient& client, const OcrRequest& request, const Cancellation* cancellation) {
  const std::uint64_t now = 0;
  return client.send(request, std::span<const std::uint64_t>(&now, 1), cancellation);
}

}  // namespace quorrel::ocr::http_simple
