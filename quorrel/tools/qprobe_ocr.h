// qprobe's OCR command: the words either OCR engine reads in an image file.
#pragma once

namespace qprobe {

// qprobe ocr <image> [--lang L] [--tessdata DIR | --ocr-server URL [--header NAME:VALUE]...
// [--hedge MS,...]]: one line per word, "x0 y0 x1 y1 confidence text", in raster pixels.
int ocr(int argc, char** argv);

}  // namespace qprobe
