// The office branch of convert_to_pdf: LibreOffice found, run headless with a throw-away profile,
// and its PDF looked up in the output folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorrel::conversion {

// The prefix of the throw-away LibreOffice profile folder of one conversion.
inline constexpr const char* kOfficeProfileDirPrefix = "quorrel-lo-profile-";
inline constexpr std::uint64_t kOfficeConversionTimeoutMs = 120000;
inline constexpr std::uint64_t kCommandProbeTimeoutMs = 5000;

// Where LibreOffice is looked for: program names probed on PATH (with `which`, then PowerShell's
// Get-Command), then full paths of its executable.
struct OfficeLocations {
  std::vector<std::string> commands{"libreoffice", "soffice"};
  std::vector<std::string> paths{"/Applications/LibreOffice.app/Contents/MacOS/soffice",
                                 "/Applications/LibreOffice.app/Contents/MacOS/libreoffice",
                                 "C:\\Program Files\\Libreoffice\\program\\soffice.exe"};
};

// `which COMMAND` succeeds within 5 s.
bool is_command_available(const std::string& command);
// `powershell -NoProfile -Command "Get-Command COMMAND"` succeeds within 5 s (false where there is
// no PowerShell).
bool is_command_available_windows(const std::string& command);
// A regular file (links followed) with any execute bit set; false on any error.
bool is_path_executable(const std::filesystem::path& path);
// The first location that passes its probe, as the program to start.
std::optional<std::string> find_libre_office_command(const OfficeLocations& locations = {});

// The first entry of the folder, in listing order, whose extension is "pdf" in any ASCII case.
// Throws QuorrelError: conversion errors "cannot read output dir: ..." and "error reading output
// dir: ..." with the system's words.
std::optional<std::string> find_pdf_in_dir(const std::filesystem::path& folder);

// Converts `input` into a PDF in `output_dir` and yields its path. The password, when given, is
// handed to LibreOffice's import filter and never appears in a message. Throws QuorrelError.
std::string convert_office_document(const std::filesystem::path& input, const std::filesystem::path& output_dir,
                                    const std::optional<std::string>& password,
                                    const OfficeLocations& locations = {});

}  // namespace quorrel::conversion
