// What every HTTP client of the OCR engines needs from libcurl: its one-time global set-up and
// owning handles.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace quorrel::ocr {

// libcurl's global set-up, done once; it is not safe to race with other threads' first use.
void initialise_curl_once();

struct CurlEasyCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlMultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;

struct CurlMimeCleanup {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using CurlMime = std::unique_ptr<curl_mime, CurlMimeCleanup>;

struct CurlSlistCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistCleanup>;

}  // namespace quorrel::ocr
