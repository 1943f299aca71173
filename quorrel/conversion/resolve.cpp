#include "quorrel/conversion/resolve.h"

#include <cerrno>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "quorrel/conversion/convert_to_pdf.h"
#include "quorrel/conversion/input_type.h"
#include "quorrel/conversion/private_file.h"
#include "quorrel/conversion/working_folder.h"
#include "quorrel/error/error.h"

namespace quorrel::conversion {

namespace {

ResolvedInput converted(const std::string& path, const std::optional<std::string>& password,
                        std::optional<WorkingFolder> staging) {
  ConversionResult result = convert_to_pdf(path, password);
  ResolvedInput resolved{types::PdfPath{result.pdf_path}, {}};
  if (staging) resolved.guard.add(std::move(*staging));
  if (result.temp_dir) resolved.guard.add(std::move(*result.temp_dir));
  return resolved;
}

// A file to convert must be there and readable before any converter starts (LibreOffice would take
// seconds to find out, and then say only that it wrote nothing): the IO error of a missing path, a
// folder, or a file that cannot be read.
void require_readable_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw io_error(ENOENT);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw io_error(errno);
  if (S_ISDIR(info.st_mode)) throw io_error(EISDIR);
  if (::access(path.c_str(), R_OK) != 0) throw io_error(errno);
}

ResolvedInput resolve_path(std::string path, const std::optional<std::string>& password, bool screenshot) {
  const std::optional<std::string> extension = path_extension_text(path);
  if (screenshot && extension && is_text_only_extension(*extension)) throw screenshot_text_format_error(*extension);
  if (is_pdf(path)) return ResolvedInput{types::PdfPath{std::move(path)}, {}};
  require_readable_file(path);
  return converted(path, password, std::nullopt);
}

ResolvedInput resolve_bytes(std::string bytes, const std::optional<std::string>& password, bool screenshot) {
  const std::optional<std::string> extension = guess_extension_from_data(bytes);
  if (extension == "pdf") return ResolvedInput{types::PdfBytes{std::move(bytes)}, {}};
  if (screenshot && extension && is_text_only_extension(*extension)) throw screenshot_text_format_error(*extension);

  std::optional<WorkingFolder> staging = WorkingFolder::create(kStagingDirPrefix);
  const std::string path = (*staging / ("input." + extension.value_or("bin"))).string();
  write_private_file(path, bytes, ExistingFile::refuse);
  bytes = {};
  // On failure the staging folder goes with `staging`.
  return converted(path, password, std::move(staging));
}

}  // namespace

ResolvedInput resolve_pdf_input(types::PdfInput input, const std::optional<std::string>& password, bool screenshot) {
  sweep_leftover_working_folders();
  if (auto* path = std::get_if<types::PdfPath>(&input)) return resolve_path(std::move(path->path), password, screenshot);
  return resolve_bytes(std::move(std::get<types::PdfBytes>(input).bytes), password, screenshot);
}

}  // namespace quorrel::conversion
