/*
 * Loads one PDF through pdfium and prints its metadata record, one field to a line. The options
 * are checked before pdfium is initialised, and the path then serves twice: to load the document
 * and as the input handed to the metadata reader beside it. A missing value still gets its line,
 * so the field names and their order stay the same from run to run.
 */
#include "quorrel/tools/qprobe_meta.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "pdfium/pdfium.h"
#include "quorrel/config/quorrel_config.h"
#include "quorrel/document_metadata/document_metadata.h"
#include "quorrel/error/error.h"
#include "quorrel/tools/qprobe_settings.h"

namespace qprobe {

namespace {

int usage() {
  std::fputs("usage: qprobe meta <file> [--set password=TEXT]\n", stderr);
  return 2;
}

// The bool branch must come before the numeric one, since std::to_string would print true as 1.
// The branches are constexpr because std::to_string has no overload for a string.
template <typename T>
void field(const char* name, const std::optional<T>& value) {
  if (!value) {
    std::printf("%s absent\n", name);
  } else if constexpr (std::is_same_v<T, bool>) {
    std::printf("%s %s\n", name, *value ? "true" : "false");
  } else if constexpr (std::is_same_v<T, std::string>) {
    std::printf("%s %s\n", name, value->c_str());
  } else {
    std::printf("%s %s\n", name, std::to_string(*value).c_str());
  }
}

}  // namespace

int meta(int argc, char** argv) {
  if (argc < 3) return usage();
  quorrel::config::QuorrelConfig config;
  // Options come in pairs, hence the step of two. With argc 4 the lone word at index 3 fails the
  // first test, before argv[4] is read as a setting.
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc || std::string_view(argv[i]) != "--set" || !applySetting(argv[i + 1], config)) return usage();
  }
  const quorrel::types::PdfInput input = quorrel::types::PdfPath{argv[2]};
  const quorrel::pdfium::Library library = quorrel::pdfium::Library::init();
  quorrel::document_metadata::DocumentMetadata facts;
  // The record is declared outside the try block because it is printed after the document has been
  // closed.
  try {
    const quorrel::pdfium::Document document = library.load_document(argv[2], config.password);
    facts = quorrel::document_metadata::document_metadata(input, document);
  } catch (const quorrel::pdfium::PdfiumError& e) {
    throw quorrel::error::QuorrelError(e);
  }
  field("creation_date", facts.creation_date);
  field("mod_date", facts.mod_date);
  field("file_version", facts.file_version);
  field("is_encrypted", facts.is_encrypted);
  field("security_handler_revision", facts.security_handler_revision);
  field("permissions", facts.permissions);
  field("eof_section_count", facts.eof_section_count);
  field("startxref_count", facts.startxref_count);
  field("trailer_id_pair_differs", facts.trailer_id_pair_differs);
  field("raw_file_size", facts.raw_file_size);
  field("xmp", facts.xmp ? std::optional<std::string>(std::to_string(facts.xmp->size()) + " bytes") : std::nullopt);
  if (facts.xmp) {
    std::istringstream lines(*facts.xmp);
    for (std::string line; std::getline(lines, line);) std::printf("| %s\n", line.c_str());
  }
  field("xmp_truncated", facts.xmp_truncated);
  field("signature_count", facts.signature_count);
  field("signature_byte_range_reaches_eof", facts.signature_byte_range_reaches_eof);
  return 0;
}

}  // namespace qprobe
