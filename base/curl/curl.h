// What every HTTP client here needs from libcurl: the library itself, opened and globally set up at
// its first use (a program that makes no request never loads it nor the TLS, name-lookup and
// compression libraries behind it), owning handles and header lists that never leak a partly built
// list. Every use of libcurl goes through the table below; nothing links libcurl.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "base/library/entry_points.h"

namespace zyvocr::base::curl {

// libcurl's C entry points, typed from the headers we build with.
struct CurlApi {
#define ZYV_CURL_ENTRY_POINTS(X)                                                                              \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_perform)        \
  X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_free) X(curl_slist_append) X(curl_slist_free_all)        \
  X(curl_mime_init) X(curl_mime_free) X(curl_mime_addpart) X(curl_mime_name) X(curl_mime_filename)           \
  X(curl_mime_type) X(curl_mime_data) X(curl_multi_init) X(curl_multi_cleanup) X(curl_multi_add_handle)      \
  X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_info_read) X(curl_multi_poll) X(curl_url)  \
  X(curl_url_cleanup) X(curl_url_get) X(curl_url_set)
  ZYV_ENTRY_POINT_TABLE(ZYV_CURL_ENTRY_POINTS)
};

// libcurl, loaded and globally set up once per process at the first call, safe from any thread;
// null when it is not installed, lacks an entry point or its set-up failed (libcurlProblem() then
// says which).
const CurlApi* libcurl();

// Why libcurl() answers null, in words fit for an error message; empty when it does not.
std::string libcurlProblem();

// The handles below exist only once libcurl() has answered a table, so their clean-up uses it.
struct CurlEasyCleanup {
  void operator()(CURL* curl) const { libcurl()->curl_easy_cleanup(curl); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlMultiCleanup {
  void operator()(CURLM* multi) const { libcurl()->curl_multi_cleanup(multi); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;

struct CurlMimeCleanup {
  void operator()(curl_mime* mime) const { libcurl()->curl_mime_free(mime); }
};
using CurlMime = std::unique_ptr<curl_mime, CurlMimeCleanup>;

struct CurlSlistCleanup {
  void operator()(curl_slist* list) const { libcurl()->curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistCleanup>;

// Appends one header line to `list` (starting it when empty); false when libcurl could not (or is
// not available), in which case `list` is as it was.
bool appendHeader(CurlSlist& list, const char* line);

}  // namespace zyvocr::base::curl
