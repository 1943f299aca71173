// qprobe's parse command: a document through the parser, with what each stage gave every page.
#pragma once

namespace qprobe {

// qprobe parse <file | -> [--ocr] [--workers N] [--dpi D] [--lang L] [--tessdata DIR | --ocr-server URL
// [--header NAME:VALUE]... [--hedge MS,...]] [--set NAME=VALUE]...: the file (or the bytes on
// standard input) parsed with OCR off unless --ocr, the settings given and complexity on; the
// parser's timing lines on standard error unless quiet; per page its size and OCR reasons, what recognition
// gave it (resolution and word count, or the error), its layout complexity after projection (as
// qprobe tables prints it), its text items after the merge and its grid text (each line after
// "| "), its layout blocks with extract_blocks and its Markdown (marked as the grid text) with
// Markdown output; then the page errors, the extracted images with the paths they were written
// to, and with Markdown output the document's Markdown. Without --ocr nothing is recognised.
int parse(int argc, char** argv);

}  // namespace qprobe
