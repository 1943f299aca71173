// What every HTTP client here needs from libcurl: its one-time global set-up, owning handles and
// header lists that never leak a partly built list.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace zyvocr::base::curl {

// libcurl's global set-up, done once and safe to call from any thread; false when it failed.
bool initialiseCurlOnce();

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

// Appends one header line to `list` (starting it when empty); false when libcurl could not, in
// which case `list` is as it was.
bool appendHeader(CurlSlist& list, const char* line);

}  // namespace zyvocr::base::curl
