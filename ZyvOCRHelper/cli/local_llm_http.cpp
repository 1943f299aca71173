/*
 * Runs one blocking HTTP exchange on a libcurl handle made for that call. The body arrives in
 * pieces through a write callback that appends to the response, and the status is read after the
 * transfer ends. A transport failure becomes an exception, while an HTTP error status such as 500
 * comes back as a normal response, so callers must check it.
 */
#include "ZyvOCRHelper/cli/local_llm_http.h"

#include <new>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/curl/curl.h"

namespace zyvocr {

namespace {

// A reply larger than this is not a page's text.
constexpr std::size_t kMaxReplyBytes = 64u << 20;

// The limit is tested before appending: with 10 bytes of room left, a piece of 10 still fits and
// one of 11 is refused whole.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto* body = static_cast<std::string*>(context);
  const std::size_t bytes = size * count;
  if (body->size() + bytes > kMaxReplyBytes) return 0;  // ends the transfer with a write error
  body->append(data, bytes);
  return bytes;
}

}  // namespace

CliHTTPResponse cliHTTPData(const CliHTTPRequest& request, std::chrono::milliseconds timeout) {
  const base::curl::CurlApi* api = base::curl::libcurl();
  if (api == nullptr) throw HelperError(base::curl::libcurlProblem());
  base::curl::CurlEasy curl(api->curl_easy_init());
  if (!curl) throw HelperError("OCR AI runtime returned an invalid response.");
  CliHTTPResponse response;
  base::curl::CurlSlist headers;
  CURL* h = curl.get();
  api->curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  api->curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  api->curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  api->curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  api->curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  api->curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
  api->curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  if (request.jsonBody) {
    // No "Expect: 100-continue" round trip for a large page image.
    for (const char* header : {"Content-Type: application/json", "Expect:"}) {
      if (!base::curl::appendHeader(headers, header)) throw std::bad_alloc();
    }
    api->curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // libcurl keeps this pointer without copying, so the request must outlive the transfer. The
    // explicit size spares libcurl from searching for a terminating zero.
    api->curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.jsonBody->data());
    api->curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.jsonBody->size()));
  }
  api->curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  const CURLcode code = api->curl_easy_perform(h);
  if (code == CURLE_OPERATION_TIMEDOUT) throw HelperError("Timed out waiting for OCR AI runtime.");
  if (code != CURLE_OK) throw HelperError(api->curl_easy_strerror(code));
  api->curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  // The status stays 0 when the transfer succeeded without any HTTP response code.
  if (response.status <= 0) throw HelperError("OCR AI runtime returned an invalid response.");
  return response;
}

}  // namespace zyvocr
