#include "platform/vision/tesseract_library.h"

#include <dlfcn.h>
#include <tesseract/version.h>

#include <mutex>
#include <optional>
#include <string>

namespace zyvocr::platform::vision::detail {

namespace {

std::optional<TesseractApi> load() {
  const std::string name = "libtesseract.so." + std::to_string(TESSERACT_MAJOR_VERSION);
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  TesseractApi api;
  bool complete = true;
#define ZYV_TESSERACT_RESOLVE(entry)                                          \
  api.entry = reinterpret_cast<decltype(api.entry)>(dlsym(handle, #entry));   \
  complete = complete && api.entry != nullptr;
  ZYV_TESSERACT_ENTRY_POINTS(ZYV_TESSERACT_RESOLVE)
#undef ZYV_TESSERACT_RESOLVE
  if (!complete) return std::nullopt;
  // Looked up through Tesseract's own dependencies, which stay out of the process's global scope.
  using SetInt = void (*)(int);
  api.omp_set_max_active_levels = reinterpret_cast<SetInt>(dlsym(handle, "omp_set_max_active_levels"));
  api.omp_set_num_threads = reinterpret_cast<SetInt>(dlsym(handle, "omp_set_num_threads"));
  return api;
}

}  // namespace

const TesseractApi* tesseract() {
  static std::once_flag once;
  static std::optional<TesseractApi> api;
  std::call_once(once, [] { api = load(); });
  return api ? &*api : nullptr;
}

}  // namespace zyvocr::platform::vision::detail
