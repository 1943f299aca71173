/*
 * Names a document's type in two independent ways: from the path's text, without touching the
 * disk, and from the signature at the start of a buffer. ZIP and OLE2 containers are shared by
 * many formats, so for them the content route goes on to search for telling entry or stream names.
 * Those searches scan raw bytes instead of parsing the container. path_extension leaves letter
 * case alone, so code that compares its result has to fold case first.
 */
#include "quorrel/conversion/input_type.h"

#include <array>
#include <vector>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "platform/imageio/image_type.h"

namespace quorrel::conversion {

namespace {

using Bytes = std::string_view;

std::string_view image_extension(zyvocr::platform::imageio::ImageType type) {
  using zyvocr::platform::imageio::ImageType;
  switch (type) {
    case ImageType::png: return "png";
    case ImageType::jpeg: return "jpg";
    case ImageType::gif: return "gif";
    case ImageType::bmp: return "bmp";
    case ImageType::tiff: return "tif";
    case ImageType::webp: return "webp";
    case ImageType::jpeg2000: return "jp2";
    case ImageType::heic: return "heic";
    case ImageType::heif: return "heif";
  }
  return {};
}

std::uint32_t little_endian(Bytes bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  // Runs from the highest byte down, so bytes 08 00 give 8. The width may be at most 4, and the
  // caller must have checked that the bytes exist.
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// A ZIP archive's kind from its local entries: OOXML by the folders its parts live in, ODF by the
// stored "mimetype" entry that opens the archive.
std::string zip_extension(Bytes bytes) {
  static constexpr Bytes kLocalHeader("PK\x03\x04", 4);
  constexpr std::size_t kHeaderSize = 30;
  // Goes from signature to signature instead of adding up sizes, because a local header may leave
  // its size as zero and store it after the data.
  for (std::size_t at = 0; (at = bytes.find(kLocalHeader, at)) != Bytes::npos; at += kLocalHeader.size()) {
    if (bytes.size() - at < kHeaderSize) break;
    const std::size_t nameLength = little_endian(bytes, at + 26, 2);
    const std::size_t extraLength = little_endian(bytes, at + 28, 2);
    // The check above keeps this subtraction from wrapping. Either break ends in the plain "zip"
    // answer.
    if (bytes.size() - at - kHeaderSize < nameLength) break;
    const Bytes name = bytes.substr(at + kHeaderSize, nameLength);
    if (name.starts_with("word/")) return "docx";
    if (name.starts_with("xl/")) return "xlsx";
    if (name.starts_with("ppt/")) return "pptx";
    if (at == 0 && name == "mimetype") {
      const std::size_t size = little_endian(bytes, at + 18, 4);
      const std::size_t dataAt = at + kHeaderSize + nameLength + extraLength;
      // substr throws when its start is past the end but clamps a size that is too long, so only
      // the start needs a check. With an 8-byte name and no extra field the data starts at 38.
      if (dataAt > bytes.size()) break;
      const Bytes mime = bytes.substr(dataAt, size);
      if (mime == "application/vnd.oasis.opendocument.text") return "odt";
      if (mime == "application/vnd.oasis.opendocument.spreadsheet") return "ods";
      if (mime == "application/vnd.oasis.opendocument.presentation") return "odp";
    }
  }
  return "zip";
}

// Compound files store directory names in UTF-16LE, so Book is searched for as 42 00 6F 00 6F 00
// 6B 00.
std::string utf16le(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// An OLE2 compound file's kind from the names of the streams in its directory.
std::optional<std::string> compound_file_extension(Bytes bytes) {
  static const std::array<std::pair<std::string, std::string>, 4> kStreams{{
      {utf16le("WordDocument"), "doc"},
      {utf16le("Workbook"), "xls"},
      {utf16le("Book"), "xls"},
      {utf16le("PowerPoint Document"), "ppt"},
  }};
  // Table order decides when several names occur: a Word file with an embedded workbook matches
  // WordDocument first. Workbook and Book need separate rows because the search is case-sensitive.
  for (const auto& [stream, extension] : kStreams) {
    if (bytes.find(stream) != Bytes::npos) return extension;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> path_extension(const std::filesystem::path& path) {
  // The last component that is not "." (trailing separators ignored).
  const std::string& text = path.native();
  std::string_view name;
  std::size_t end = text.size();
  // Works back from the end one component at a time. For docs/a.pdf/. the first pass sees "." and
  // moves end to the slash before it; the second finds a.pdf.
  while (end > 0) {
    const std::size_t slash = text.rfind('/', end - 1);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    name = std::string_view(text).substr(start, end - start);
    if (!name.empty() && name != ".") break;
    name = {};
    if (slash == std::string::npos) break;
    end = slash;
  }
  // Without its own test, ".." would split at its second dot and yield an empty extension instead
  // of none.
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

std::optional<std::string> path_extension_text(const std::filesystem::path& path) {
  std::optional<std::string> extension = path_extension(path);
  if (extension && !zyvocr::base::unicode::isValidUTF8(*extension)) return std::nullopt;
  return extension;
}

bool is_pdf(const std::filesystem::path& path) {
  const std::optional<std::string> extension = path_extension(path);
  return extension && extension->size() == 3 && zyvocr::base::unicode::asciiLowercased(*extension) == "pdf";
}

bool is_text_only_extension(std::string_view extension) {
  const std::string lower = zyvocr::base::unicode::toLower(extension);
  return lower == "md" || lower == "markdown" || lower == "txt" || lower == "log";
}

error::QuorrelError screenshot_text_format_error(std::string_view extension) {
  return error::QuorrelError(error::QuorrelError::Kind::Conversion,
                             "Cannot screenshot text-based format (." + std::string(extension) +
                                 "). Convert to PDF first.");
}

std::optional<std::string> guess_extension_from_data(std::span<const std::uint8_t> bytes) {
  const Bytes text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("%PDF")) return "pdf";
  if (const auto image = zyvocr::platform::imageio::sniffImageType(bytes)) {
    return std::string(image_extension(*image));
  }
  if (text.starts_with(Bytes("PK\x03\x04", 4))) return zip_extension(text);
  // Unlike a ZIP, an OLE2 file with none of the known streams gets no extension, not a general
  // one.
  if (text.starts_with(Bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) return compound_file_extension(text);
  if (text.starts_with("{\\rtf")) return "rtf";
  return std::nullopt;
}

std::optional<std::string> guess_extension_from_data(std::string_view bytes) {
  return guess_extension_from_data(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace quorrel::conversion
