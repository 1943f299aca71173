// platform/vision: reading text lines and barcodes from page images.
//
// - bitmap_view.h: a non-owning view of a grey, RGB or premultiplied RGBA bitmap.
// - image_request_handler.h: one page image with its orientation; performs text recognition
//   (Tesseract, one engine per thread) and barcode detection (ZXing-C++) on the upright image.
// - quarter_turn_passes.h: fast text passes over an image under its four quarter turns (one
//   layout analysis per pair of turns, a bounded sample of lines) for orientation scoring.
// - text_recognition.h / barcode_detection.h: the requests and their observations, with boxes
//   normalised to the upright image, origin bottom-left.
// - languages.h: the language table and the installed languages.
// - vision_error.h: the one error type of this layer.
#pragma once

#include "platform/vision/barcode_detection.h"
#include "platform/vision/bitmap_view.h"
#include "platform/vision/image_request_handler.h"
#include "platform/vision/languages.h"
#include "platform/vision/quarter_turn_passes.h"
#include "platform/vision/text_recognition.h"
#include "platform/vision/vision_error.h"
