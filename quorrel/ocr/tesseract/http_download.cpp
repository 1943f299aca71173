/*
 * Streams one HTTP answer through libcurl into an open file descriptor and sorts out how the
 * transfer ended. libcurl calls writeBody for the pieces of the body while curl_easy_perform runs,
 * and the callback refuses a piece by returning 0, which makes libcurl stop with a write error.
 * That error alone cannot tell a bad status, an oversized body and a failed write apart, so
 * writeBody leaves the reason in the shared Transfer, which download_to_file reads afterwards. The
 * descriptor is neither opened nor closed here, and after a failure it may hold part of the body.
 */
#include "quorrel/ocr/tesseract/http_download.h"

#include <curl/curl.h>

#include <string_view>

#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/curl/curl.h"

namespace quorrel::ocr::tesseract {

namespace {

struct Transfer {
  const zyvocr::base::curl::CurlApi* api = nullptr;
  CURL* curl = nullptr;
  int fd = -1;
  std::uint64_t maxBytes = 0;
  std::uint64_t received = 0;
  bool tooLarge = false;
  bool badStatus = false;
  int writeErrno = 0;
};

bool isSuccess(long status) { return status >= 200 && status <= 299; }

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  long status = 0;
  transfer.api->curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  // Only a successful answer's body is kept; for any other the status says everything.
  if (!isSuccess(status)) {
    transfer.badStatus = true;
    return 0;
  }
  // received never exceeds maxBytes, so this subtraction cannot wrap. With a limit of 100 and 90
  // received, 10 more bytes pass and 11 end the transfer.
  if (bytes > transfer.maxBytes - transfer.received) {
    transfer.tooLarge = true;
    return 0;
  }
  if (const int error = zyvocr::base::fs::writeAll(transfer.fd, std::string_view(data, bytes)); error != 0) {
    transfer.writeErrno = error;
    return 0;
  }
  transfer.received += bytes;
  return bytes;
}

std::string tooLargeText(std::uint64_t maxBytes) {
  return "the file is larger than " + std::to_string(maxBytes) + " bytes";
}

}  // namespace

DownloadResult download_to_file(const std::string& address, int fd, const DownloadLimits& limits) {
  DownloadResult result;
  const zyvocr::base::curl::CurlApi* api = zyvocr::base::curl::libcurl();
  if (api == nullptr) {
    result.failure = "the HTTP client could not be created: " + zyvocr::base::curl::libcurlProblem();
    return result;
  }
  zyvocr::base::curl::CurlEasy curl(api->curl_easy_init());
  if (!curl) {
    result.failure = "the HTTP client could not be created";
    return result;
  }
  Transfer transfer{api, curl.get(), fd, limits.max_bytes};
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  api->curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  api->curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api->curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api->curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  api->curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  api->curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api->curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  api->curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
  api->curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  // Below one byte a second for the whole stall period counts as a stalled transfer.
  api->curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api->curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
  // Refuses a body whose announced length is too large before it is fetched; the count in
  // writeBody also bounds one that announces none.
  api->curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  api->curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
  api->curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  api->curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

  const CURLcode code = api->curl_easy_perform(c);
  api->curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  // A refused status also ends in a write error, yet it counts as an answer: a 404 comes back as
  // status 404 with an empty failure.
  if (code == CURLE_OK || transfer.badStatus) return result;
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.failure = tooLargeText(limits.max_bytes);
  } else if (transfer.writeErrno != 0) {
    result.failure = "writing the file failed: " + zyvocr::base::fs::errnoText(transfer.writeErrno);
  } else {
    // libcurl can leave the buffer empty; its general text for the code is used then.
    const std::string detail = errorText[0] != '\0' ? errorText : api->curl_easy_strerror(code);
    result.failure = code == CURLE_OPERATION_TIMEDOUT ? "timed out: " + detail : detail;
  }
  return result;
}

}  // namespace quorrel::ocr::tesseract
