#include "platform/vision/tesseract_library.h"

#include <tesseract/version.h>

#include <string>

namespace zyvocr::platform::vision::detail {

const TesseractApi* tesseract() {
  const std::string name = "libtesseract.so." + std::to_string(TESSERACT_MAJOR_VERSION);
  return base::library::loadEntryPointsOnce<TesseractApi>(name, [](const base::library::RuntimeLibrary& library, TesseractApi& api) {
    // Looked up through Tesseract's own dependencies, which stay out of the process's global scope.
    library.resolve(api.omp_set_max_active_levels, "omp_set_max_active_levels");
    library.resolve(api.omp_set_num_threads, "omp_set_num_threads");
    return true;
  });
}

}  // namespace zyvocr::platform::vision::detail
