// Tesseract opened at run time, at the first recognition: the engine and the libraries behind it
// are loaded only by commands that recognise text. The entry points are Tesseract's C interface,
// typed from the headers we build with.
#pragma once

#include <tesseract/capi.h>

#include "base/library/entry_points.h"

namespace zyvocr::platform::vision::detail {

struct TesseractApi {
#define ZYV_TESSERACT_ENTRY_POINTS(X)                                                                       \
  X(TessBaseAPICreate) X(TessBaseAPIDelete) X(TessBaseAPIInit4) X(TessBaseAPISetVariable)                  \
  X(TessBaseAPISetPageSegMode) X(TessBaseAPISetImage) X(TessBaseAPIRecognize) X(TessBaseAPIClear)          \
  X(TessBaseAPIGetIterator) X(TessResultIteratorGetPageIterator) X(TessPageIteratorBoundingBox)           \
  X(TessResultIteratorGetUTF8Text) X(TessResultIteratorConfidence) X(TessResultIteratorNext)              \
  X(TessResultIteratorDelete) X(TessDeleteText) X(TessBaseAPIAnalyseLayout) X(TessPageIteratorNext)        \
  X(TessPageIteratorDelete) X(TessBaseAPISetRectangle) X(TessBaseAPIGetUTF8Text) X(TessBaseAPIMeanTextConf)
  ZYV_ENTRY_POINT_TABLE(ZYV_TESSERACT_ENTRY_POINTS)
  // The OpenMP runtime Tesseract was built with, when it has one.
  void (*omp_set_max_active_levels)(int) = nullptr;
  void (*omp_set_num_threads)(int) = nullptr;
};

// Loads Tesseract once per process; nothing when it cannot be loaded.
const TesseractApi* tesseract();

}  // namespace zyvocr::platform::vision::detail
