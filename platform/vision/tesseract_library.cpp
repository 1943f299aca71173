#include "platform/vision/tesseract_library.h"

#include <leptonica/allheaders.h>
#include <tesseract/version.h>

#include <string>

namespace zyvocr::platform::vision {

const TesseractApi* tesseractLibrary() {
  const std::string name = "libtesseract.so." + std::to_string(TESSERACT_MAJOR_VERSION);
  return base::library::loadEntryPointsOnce<TesseractApi>(name, [](const base::library::RuntimeLibrary& library, TesseractApi& api) {
    // Looked up through Tesseract's own dependencies, which stay out of the process's global scope.
    library.resolve(api.omp_set_max_active_levels, "omp_set_max_active_levels");
    library.resolve(api.omp_set_num_threads, "omp_set_num_threads");
    // Leptonica, the image library under Tesseract, prints its complaints (about empty regions
    // while orientation is detected, for one) straight to standard error, where our programs keep
    // the one error line users read. Its messages are turned off before the first recognition.
    decltype(&::setMsgSeverity) setSeverity = nullptr;
    if (library.resolve(setSeverity, "setMsgSeverity")) setSeverity(L_SEVERITY_NONE);
    return true;
  });
}

// The environment switch (OMP_THREAD_LIMIT) is read once when the OpenMP runtime loads, which is
// before any code of ours runs, so the runtime's per-thread API is used instead. The runtime is
// looked up rather than linked: it is whatever Tesseract itself was built with, if anything.
void keepOpenMPOnThisThread(const TesseractApi& tess) {
  if (tess.omp_set_max_active_levels != nullptr) tess.omp_set_max_active_levels(0);
  if (tess.omp_set_num_threads != nullptr) tess.omp_set_num_threads(1);
}

}  // namespace zyvocr::platform::vision
