#include "base/curl/curl.h"

namespace zyvocr::base::curl {

bool initialiseCurlOnce() {
  // A function-local static is initialised exactly once, even when threads race to it.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

bool appendHeader(CurlSlist& list, const char* line) {
  curl_slist* head = curl_slist_append(list.get(), line);
  if (head == nullptr) return false;
  // libcurl returns the same head when the list was not empty, a new one when it was.
  (void)list.release();
  list.reset(head);
  return true;
}

}  // namespace zyvocr::base::curl
