/*
 * Guards libcurl's global set-up with a once flag; concurrent callers wait for it.
 */
#include "quorrel/ocr/curl_support.h"

#include <mutex>

namespace quorrel::ocr {

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace quorrel::ocr
