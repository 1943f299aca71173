#include "quorrel/ocr/tesseract/data_directory.h"

#include <cstdlib>

#include "base/unicode/convert.h"

namespace quorrel::ocr::tesseract {

namespace {

std::optional<std::string> environmentText(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !zyvocr::base::unicode::isValidUTF8(value)) return std::nullopt;
  return std::string(value);
}

// Tesseract treats an empty directory as "its own default", so the current directory is named.
std::filesystem::path directoryNamed(const std::string& text) { return text.empty() ? "." : text; }

}  // namespace

std::filesystem::path tessdata_directory(const std::optional<std::string>& tessdata_path) {
  if (tessdata_path) return directoryNamed(*tessdata_path);
  if (const auto prefix = environmentText("TESSDATA_PREFIX")) return directoryNamed(*prefix);
  // The user's data folder as the XDG base-directory rules name it; a relative value is ignored.
  std::optional<std::filesystem::path> userData;
  if (const auto xdg = environmentText("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
    userData = *xdg;
  } else if (const auto home = environmentText("HOME")) {
    userData = std::filesystem::path(*home) / ".local" / "share";
  }
  if (userData) return *userData / kUserDataFolder / "tessdata";
  return "tessdata";
}

}  // namespace quorrel::ocr::tesseract
