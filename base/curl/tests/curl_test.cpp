/*
 * Checks that libcurl enters the process at the first libcurl() call and not at start-up, then
 * tries the returned function table and the handle and header-list wrappers without any transfer.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "base/curl/curl.h"

namespace zyvocr::base::curl {
namespace {

bool libcurlMapped() {
  // RTLD_NOLOAD gives a handle only when the library is already mapped, so asking does not load
  // it. A handle found takes a reference, which dlclose gives back.
  void* handle = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// Nothing else in this test program touches libcurl, so it is mapped only once asked for.
TEST(Curl, LoadsLibcurlAtFirstUseOnly) {
  EXPECT_FALSE(libcurlMapped()) << "libcurl was loaded at start-up: is something linking it?";
  const CurlApi* api = libcurl();
  ASSERT_NE(api, nullptr) << libcurlProblem();
  EXPECT_TRUE(libcurlProblem().empty());
  EXPECT_TRUE(libcurlMapped());
  EXPECT_EQ(libcurl(), api);

  CurlEasy easy(api->curl_easy_init());
  ASSERT_TRUE(easy);
  EXPECT_EQ(api->curl_easy_setopt(easy.get(), CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
  EXPECT_STREQ(api->curl_easy_strerror(CURLE_OPERATION_TIMEDOUT), "Timeout was reached");

  CurlSlist headers;
  ASSERT_TRUE(appendHeader(headers, "Accept: text/plain"));
  curl_slist* first = headers.get();
  ASSERT_TRUE(appendHeader(headers, "Expect:"));
  // The head must not move: the second header is linked behind the first.
  EXPECT_EQ(headers.get(), first);
  ASSERT_NE(headers->next, nullptr);
  EXPECT_STREQ(headers->next->data, "Expect:");
}

}  // namespace
}  // namespace zyvocr::base::curl
