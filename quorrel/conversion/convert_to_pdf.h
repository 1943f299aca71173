// `convert_to_pdf`: one file turned into a PDF that PDFium can open, chosen by its extension.
#pragma once

#include <optional>
#include <string>

#include "quorrel/conversion/working_folder.h"

namespace quorrel::conversion {

// The prefix of the folder a conversion writes its PDF into.
inline constexpr const char* kConversionDirPrefix = "quorrel-";

enum class InputClass { Pdf, Office, Image, Unsupported };

// By the lower-cased extension, exactly as listed: "pdf"; word-processor, spreadsheet and
// presentation formats ("docx", "key", "csv", ...); raster and SVG images ("jpg", "tiff", "svg",
// ...); anything else, the empty extension included, is unsupported.
InputClass classify_extension(const std::string& lower_extension);

struct ConversionResult {
  std::string pdf_path;
  std::string extension;  // the source's, lower-cased
  // The folder holding the PDF; absent when the source already was one.
  std::optional<WorkingFolder> temp_dir;
};

// A PDF comes back as it is. An office document or an image gets a fresh "quorrel-XXXXXX" folder
// for its PDF (an IO error when it cannot be made), removed again when the conversion fails.
// Throws QuorrelError: conversion error "unsupported file format: .EXT" for any other extension;
// the conversion's own error otherwise.
ConversionResult convert_to_pdf(const std::string& path, const std::optional<std::string>& password);

}  // namespace quorrel::conversion
