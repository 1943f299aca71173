// quorrel/ocr: recognising the words of one page raster.
//
// - ocr_engine.h: `OcrEngine`, the interface every engine offers, with `OcrResult` and `OcrOptions`.
// - engine_choice.h: the engine a configuration asks for, or none.
// - tesseract/: `TesseractOcrEngine`, Tesseract run in this process, fetching missing language files
//   and reading sideways pages upright.
// - http_simple/: `HttpOcrEngine`, a remote OCR server.
// - http_status.h: the standard reason phrases of HTTP status codes.
// - ocr_failure.h: the errors an engine reports for a page, and the one that fails every page.
// - cancellation.h: `Cancellation`, which stops the recognitions of a parse that has ended.
#pragma once

#include "quorrel/ocr/cancellation.h"
#include "quorrel/ocr/engine_choice.h"
#include "quorrel/ocr/http_simple/http_ocr_engine.h"
#include "quorrel/ocr/http_status.h"
#include "quorrel/ocr/ocr_engine.h"
#include "quorrel/ocr/ocr_failure.h"
#include "quorrel/ocr/tesseract/tesseract_ocr_engine.h"
