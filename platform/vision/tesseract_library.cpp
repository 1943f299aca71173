#include "platform/vision/tesseract_library.h"

#include <tesseract/version.h>

#include <mutex>
#include <optional>
#include <string>

#include "base/library/runtime_library.h"

namespace zyvocr::platform::vision::detail {

namespace {

std::optional<TesseractApi> load() {
  const std::string name = "libtesseract.so." + std::to_string(TESSERACT_MAJOR_VERSION);
  const auto library = base::library::RuntimeLibrary::open(name);
  if (!library) return std::nullopt;
  TesseractApi api;
  bool complete = true;
#define ZYV_TESSERACT_RESOLVE(entry) complete = library->resolve(api.entry, #entry) && complete;
  ZYV_TESSERACT_ENTRY_POINTS(ZYV_TESSERACT_RESOLVE)
#undef ZYV_TESSERACT_RESOLVE
  if (!complete) return std::nullopt;
  // Looked up through Tesseract's own dependencies, which stay out of the process's global scope.
  library->resolve(api.omp_set_max_active_levels, "omp_set_max_active_levels");
  library->resolve(api.omp_set_num_threads, "omp_set_num_threads");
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
