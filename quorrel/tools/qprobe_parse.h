// qprobe's parse command: a PDF through extraction, OCR triage, the OCR window, the merge of the
// recognised words and projection, as a parse runs them.
#pragma once

namespace qprobe {

// qprobe parse <file> [--ocr] [--workers N] [--dpi D] [--lang L] [--tessdata DIR | --ocr-server URL
// [--header NAME:VALUE]... [--hedge MS,...]]: per page its size and OCR reasons, what recognition
// gave it (resolution and word count, or the error), its layout complexity after projection (as
// qprobe tables prints it), its text items after the merge and its grid text (each line after
// "| "); then the page errors. Without --ocr nothing is recognised.
int parse(int argc, char** argv);

}  // namespace qprobe
