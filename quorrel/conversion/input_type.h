// What kind of document an input is: by its path's extension, or by its first bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorrel/error/error.h"

namespace quorrel::conversion {

// The bytes after the last "." of the path's file name: "a.b.PDF" -> "PDF", "foo." -> "", and none
// for "foo", ".bashrc", ".." or an empty path.
std::optional<std::string> path_extension(const std::filesystem::path& path);
// The extension when it is valid UTF-8 text, otherwise none.
std::optional<std::string> path_extension_text(const std::filesystem::path& path);

// The extension is exactly "pdf" in any ASCII letter case; the content is not looked at.
bool is_pdf(const std::filesystem::path& path);

// "md", "markdown", "txt" or "log" in any letter case.
bool is_text_only_extension(std::string_view extension);

// Conversion error "Cannot screenshot text-based format (.EXT). Convert to PDF first.", the
// extension as given.
error::QuorrelError screenshot_text_format_error(std::string_view extension);

// The usual lower-case extension of the buffer's format by its magic bytes: "pdf"; images as
// sniffImageType knows them ("png", "jpg", ...); ZIP as "docx", "xlsx", "pptx" by their entry
// names, "odt", "ods", "odp" by their mimetype entry, otherwise "zip"; OLE2 compound files as "doc",
// "xls" or "ppt" by their streams; "rtf". None for anything else, plain text included.
std::optional<std::string> guess_extension_from_data(std::span<const std::uint8_t> bytes);
std::optional<std::string> guess_extension_from_data(std::string_view bytes);

}  // namespace quorrel::conversion
