/*
 * Chooses a conversion from the lower-cased extension alone, without looking at the file's
 * content. A PDF passes straight through and an unsupported extension throws before any folder is
 * made. For the other classes a fresh working folder is created, the matching converter writes
 * into it, and the folder moves into the result together with the path of the PDF.
 */
#include "quorrel/conversion/convert_to_pdf.h"

#include <array>
#include <string_view>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "quorrel/conversion/image_pdf.h"
#include "quorrel/conversion/input_type.h"
#include "quorrel/conversion/office.h"
#include "quorrel/conversion/private_file.h"
#include "quorrel/error/error.h"

namespace quorrel::conversion {

namespace {

using error::QuorrelError;

constexpr std::array<std::string_view, 28> kOfficeExtensions{
    "doc",  "dot",  "odt",  "ott",  "rtf",  "ppt",  "pot",  "odp",  "otp",  "key",
    "xls",  "ods",  "ots",  "csv",  "tsv",  "docx", "docm", "dotm", "dotx", "pptx",
    "pptm", "potm", "potx", "xlsx", "xlsm", "xlsb", "pages", "numbers"};
constexpr std::array<std::string_view, 9> kImageExtensions{"jpg",  "png",  "gif", "bmp", "tif",
                                                           "svg",  "jpeg", "tiff", "webp"};

// Compares whole entries with case respected, so the caller must lower-case first: "DOCX" would
// not match "docx".
bool listed(const auto& list, const std::string& extension) {
  for (const std::string_view entry : list) {
    if (entry == extension) return true;
  }
  return false;
}

// Treats every class but Office as an image, so Pdf and Unsupported must be dealt with before the
// call. The password reaches only the office converter.
std::string convert(InputClass kind, const std::string& path, const WorkingFolder& output,
                    const std::optional<std::string>& password) {
  if (kind == InputClass::Office) return convert_office_document(path, output.path(), password);
  return convert_image_to_pdf(path, output.path());
}

}  // namespace

InputClass classify_extension(const std::string& lower_extension) {
  if (lower_extension == "pdf") return InputClass::Pdf;
  if (listed(kOfficeExtensions, lower_extension)) return InputClass::Office;
  if (listed(kImageExtensions, lower_extension)) return InputClass::Image;
  return InputClass::Unsupported;
}

ConversionResult convert_to_pdf(const std::string& path, const std::optional<std::string>& password) {
  const std::optional<std::string> extension = path_extension_text(path);
  // A path without an extension becomes the empty string, which is in no list and ends as
  // "unsupported file format: .".
  const std::string lower = extension ? zyvocr::base::unicode::toLower(*extension) : std::string();
  const InputClass kind = classify_extension(lower);
  // The path returned is the caller's own file, and the absent folder tells that nothing temporary
  // stands behind it.
  if (kind == InputClass::Pdf) return ConversionResult{path, lower, std::nullopt};
  if (kind == InputClass::Unsupported) {
    throw QuorrelError(QuorrelError::Kind::Conversion, "unsupported file format: ." + lower);
  }
  std::optional<WorkingFolder> output = WorkingFolder::create(kConversionDirPrefix);
  // A failure drops `output`, which removes the folder with whatever the converter left in it.
  std::string pdf = convert(kind, path, *output, password);
  // Moving the folder hands over its lifetime: the PDF lies inside it, so the path is good only
  // while temp_dir is kept.
  return ConversionResult{std::move(pdf), lower, std::move(output)};
}

}  // namespace quorrel::conversion
