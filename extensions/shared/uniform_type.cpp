/*
 * Answers type questions from two sources: identifiers and extensions, looked up in the image
 * layer with PDF, text and data types added, and the leading bytes of a file. Both give plain
 * identifier strings, which typeConformsTo compares by asking the image layer first and then
 * adding one rule for text. Nothing is cached, so every sniff reads the file again.
 */
#include "extensions/shared/uniform_type.h"

#include <array>
#include <cstdint>

#include "base/fs/files.h"
#include "base/unicode/convert.h"
#include "platform/imageio/image_type.h"

namespace zyvocr {

namespace imageio = platform::imageio;

namespace {

// The bytes a sniff looks at: PDF readers accept the header anywhere in the first kilobyte, and a
// few kilobytes tell text from binary data.
constexpr std::size_t kSniffBytes = 4096;
constexpr std::size_t kPdfHeaderWindow = 1024;

// withIdentifier accepts an image identifier only if its type is listed here.
constexpr std::array kImageTypes{imageio::ImageType::png,  imageio::ImageType::jpeg,     imageio::ImageType::gif,
                                 imageio::ImageType::bmp,  imageio::ImageType::tiff,     imageio::ImageType::webp,
                                 imageio::ImageType::jpeg2000, imageio::ImageType::heic, imageio::ImageType::heif};

bool isImageIdentifier(std::string_view identifier) {
  for (const auto type : kImageTypes) {
    if (imageio::typeIdentifier(type) == identifier) return true;
  }
  return false;
}

bool isKnownIdentifier(std::string_view identifier) {
  return identifier == kPdfType || identifier == kImageType || identifier == kPlainTextType ||
         identifier == kTextType || identifier == kDataType || isImageIdentifier(identifier);
}

// Text when the bytes are UTF-8 without NUL; a sequence cut off at the end of the window counts.
bool looksLikeText(std::string_view head, bool wholeFile) {
  // An empty file is not text and ends up as public.data.
  if (head.empty() || head.find('\0') != std::string_view::npos) return false;
  if (base::unicode::isValidUTF8(head)) return true;
  if (wholeFile) return false;
  // A UTF-8 character has at most four bytes, so a cut leaves up to three stray ones. A head
  // ending in E2 82 passes at cut 2.
  for (std::size_t cut = 1; cut <= 3 && cut < head.size(); ++cut) {
    if (base::unicode::isValidUTF8(head.substr(0, head.size() - cut))) return true;
  }
  return false;
}

}  // namespace

std::optional<UniformType> UniformType::withIdentifier(std::string_view identifier) {
  if (!isKnownIdentifier(identifier)) return std::nullopt;
  return UniformType(std::string(identifier));
}

std::optional<UniformType> UniformType::withFilenameExtension(std::string_view extension) {
  auto identifier = imageio::typeIdentifierForExtension(extension);
  if (!identifier) return std::nullopt;
  return UniformType(std::move(*identifier));
}

bool UniformType::conformsTo(std::string_view identifier) const { return typeConformsTo(identifier_, identifier); }

bool typeConformsTo(std::string_view type, std::string_view toType) {
  if (imageio::conformsTo(type, toType)) return true;
  if (toType == kTextType) return type == kPlainTextType;
  return false;
}

std::optional<std::string> storedTypeIdentifier(const std::string& path) {
  base::fs::FileHead file;
  try {
    file = base::fs::readFileHead(path, kSniffBytes);
  } catch (const std::exception&) {
    // Unreadable gives nothing, which callers can tell from public.data, the answer for
    // unrecognised bytes.
    return std::nullopt;
  }
  const std::string& head = file.bytes;
  // Tested before text, since a PDF's first bytes can be valid UTF-8. The five-byte marker must
  // fit in the window, so it may start at offset 1019 at the latest.
  if (head.substr(0, kPdfHeaderWindow).find("%PDF-") != std::string::npos) return std::string(kPdfType);
  if (const auto image = imageio::sniffImageType(head)) return std::string(imageio::typeIdentifier(*image));
  if (looksLikeText(head, file.wholeFile)) return std::string(kPlainTextType);
  return std::string(kDataType);
}

}  // namespace zyvocr
