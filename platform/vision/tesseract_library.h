// Tesseract opened at run time, at the first recognition: the engine and the libraries behind it
// are loaded only by commands that recognise text. The entry points are Tesseract's C interface,
// typed from the headers we build with. Every module that runs Tesseract goes through this table.
#pragma once

#include <tesseract/capi.h>

#include "base/library/entry_points.h"

namespace zyvocr::platform::vision {

struct TesseractApi {
#define ZYV_TESSERACT_ENTRY_POINTS(X)                                                                       \
  X(TessBaseAPICreate) X(TessBaseAPIDelete) X(TessBaseAPIInit3) X(TessBaseAPIInit4) X(TessBaseAPIEnd)       \
  X(TessBaseAPISetVariable) X(TessBaseAPISetPageSegMode) X(TessBaseAPISetImage)                            \
  X(TessBaseAPISetSourceResolution) X(TessBaseAPIRecognize) X(TessBaseAPIClear)                            \
  X(TessBaseAPIGetIterator) X(TessResultIteratorGetPageIterator) X(TessPageIteratorBoundingBox)           \
  X(TessResultIteratorGetUTF8Text) X(TessResultIteratorConfidence) X(TessResultIteratorNext)              \
  X(TessResultIteratorDelete) X(TessDeleteText) X(TessBaseAPIAnalyseLayout) X(TessPageIteratorNext)        \
  X(TessPageIteratorDelete) X(TessBaseAPISetRectangle) X(TessBaseAPIGetUTF8Text) X(TessBaseAPIMeanTextConf)   \
  X(TessBaseAPIDetectOrientationScript)
  ZYV_ENTRY_POINT_TABLE(ZYV_TESSERACT_ENTRY_POINTS)
  // The OpenMP runtime Tesseract was built with, when it has one.
  void (*omp_set_max_active_levels)(int) = nullptr;
  void (*omp_set_num_threads)(int) = nullptr;
};

// Loads Tesseract once per process; nothing when it cannot be loaded.
const TesseractApi* tesseractLibrary();

// Keeps Tesseract's OpenMP work on the calling thread. Callers run one engine per worker thread,
// so OpenMP threads of its own would only compete with the other workers. Call it on the thread
// that is about to recognise: the OpenMP settings are per thread.
void keepOpenMPOnThisThread(const TesseractApi& tess);

}  // namespace zyvocr::platform::vision
