#include "base/curl/curl.h"

#include <optional>

namespace zyvocr::base::curl {

namespace {

// libcurl's soname: its ABI has been 4 since 2006, and every Debian flavour of it (OpenSSL, GnuTLS,
// NSS) installs under this name.
constexpr const char* kLibraryName = "libcurl.so.4";

struct LoadedCurl {
  std::optional<CurlApi> api;
  std::string problem;
};

LoadedCurl load() {
  LoadedCurl loaded;
  std::string reason;
  const auto library = library::RuntimeLibrary::open(kLibraryName, library::RuntimeLibrary::Binding::immediate, &reason);
  if (!library) {
    loaded.problem = std::string("libcurl is not available (") + kLibraryName + " could not be loaded: " + reason + ")";
    return loaded;
  }
  CurlApi api;
  if (!library::bindEntryPoints(*library, api)) {
    loaded.problem = std::string(kLibraryName) + " is too old: it lacks functions this program uses";
    return loaded;
  }
  if (api.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    loaded.problem = "libcurl's global set-up failed";
    return loaded;
  }
  loaded.api = api;
  return loaded;
}

// Loaded exactly once, even when threads race to it (a function-local static); the library stays
// loaded until the process ends.
const LoadedCurl& loadedCurl() {
  static const LoadedCurl loaded = load();
  return loaded;
}

}  // namespace

const CurlApi* libcurl() {
  const LoadedCurl& loaded = loadedCurl();
  return loaded.api ? &*loaded.api : nullptr;
}

std::string libcurlProblem() { return loadedCurl().problem; }

bool appendHeader(CurlSlist& list, const char* line) {
  const CurlApi* api = libcurl();
  if (api == nullptr) return false;
  curl_slist* head = api->curl_slist_append(list.get(), line);
  if (head == nullptr) return false;
  // libcurl returns the same head when the list was not empty, a new one when it was.
  (void)list.release();
  list.reset(head);
  return true;
}

}  // namespace zyvocr::base::curl
