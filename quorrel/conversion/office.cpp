/*
 * Drives LibreOffice as an outside program to turn one document into a PDF.
 * convert_office_document finds a command to run, gives it a fresh profile folder, waits for it to
 * end and then searches the output folder, since the program's own output is not used to learn the
 * PDF's name. Probes and the conversion both go through execute_command, which reports failure by
 * throwing; a probe turns that into false, while a failed conversion passes on to the caller.
 */
#include "quorrel/conversion/office.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

#include "base/fs/file_url.h"
#include "base/unicode/case.h"
#include "quorrel/conversion/execute_command.h"
#include "quorrel/conversion/input_type.h"
#include "quorrel/conversion/private_file.h"
#include "quorrel/conversion/working_folder.h"
#include "quorrel/error/error.h"

namespace quorrel::conversion {

namespace {

using error::QuorrelError;

constexpr const char* kNotInstalled =
    "LibreOffice is not installed. Please install LibreOffice to convert office documents. On macOS: brew "
    "install --cask libreoffice, On Ubuntu: apt-get install libreoffice, On Windows: choco install "
    "libreoffice-fresh";

// A probe answers false for any failure, a program that cannot be started included.
bool succeeds(const std::string& program, const std::vector<std::string>& arguments) {
  try {
    execute_command(program, arguments, kCommandProbeTimeoutMs);
    return true;
  } catch (const QuorrelError&) {
    return false;
  }
}

// The system's words the way IO errors show them: "No such file or directory (os error 2)".
std::string system_text(int error) { return io_error(error).detail(); }

}  // namespace

bool is_command_available(const std::string& command) { return succeeds("which", {command}); }

bool is_command_available_windows(const std::string& command) {
  return succeeds("powershell", {"-NoProfile", "-Command", "Get-Command " + command});
}

bool is_path_executable(const std::filesystem::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return false;
  // Directories carry execute bits too, hence the regular-file test. Mode 0644 & 0111 is 0 and
  // fails; 0755 passes. The bit may belong to another user, so a pass doesn't prove that this
  // process can run the file.
  return S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

std::optional<std::string> find_libre_office_command(const OfficeLocations& locations) {
  for (const std::string& command : locations.commands) {
    // PowerShell is tried only after `which` fails. With the two default names and 5 s a probe,
    // the search can spend about 20 s before it turns to the paths.
    if (is_command_available(command) || is_command_available_windows(command)) return command;
  }
  for (const std::string& path : locations.paths) {
    if (is_path_executable(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> find_pdf_in_dir(const std::filesystem::path& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) throw QuorrelError(QuorrelError::Kind::Conversion, "cannot read output dir: " + system_text(errno));
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end, so
    // only a zero set beforehand tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        throw QuorrelError(QuorrelError::Kind::Conversion, "error reading output dir: " + system_text(errno));
      }
      return std::nullopt;
    }
    const std::filesystem::path path = folder / entry->d_name;
    const std::optional<std::string> extension = path_extension(path);
    if (extension && zyvocr::base::unicode::asciiLowercased(*extension) == "pdf") return path.string();
  }
}

std::string convert_office_document(const std::filesystem::path& input, const std::filesystem::path& output_dir,
                                    const std::optional<std::string>& password, const OfficeLocations& locations) {
  const std::optional<std::string> command = find_libre_office_command(locations);
  if (!command) throw QuorrelError(QuorrelError::Kind::Conversion, kNotInstalled);

  // A profile of its own keeps this run apart from a LibreOffice already open on the user's
  // profile. It must stay alive until execute_command returns.
  const WorkingFolder profile = WorkingFolder::create(kOfficeProfileDirPrefix);
  // The profile folder goes with `profile`, whatever the outcome.
  std::vector<std::string> arguments{
      "-env:UserInstallation=" + zyvocr::base::fs::fileURLString(std::filesystem::absolute(profile.path()).string()),
      "--headless", "--invisible", "--convert-to", "pdf", "--outdir", std::filesystem::absolute(output_dir).string()};
  // LibreOffice takes a password on its command line only.
  if (password) arguments.push_back("--infilter=:" + *password);
  // Absolute, so that a name starting with "-" or looking like a URL is read as a file.
  arguments.push_back(std::filesystem::absolute(input).string());

  execute_command(*command, arguments, kOfficeConversionTimeoutMs);
  // The first PDF listed is taken as the result, so output_dir should hold no other PDF when the
  // call starts.
  const std::optional<std::string> pdf = find_pdf_in_dir(output_dir);
  if (!pdf) {
    throw QuorrelError(QuorrelError::Kind::Conversion, "LibreOffice conversion succeeded but output PDF not found");
  }
  return *pdf;
}

}  // namespace quorrel::conversion
