// Where an engine keeps its Tesseract language files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorrel::ocr::tesseract {

// The per-user folder's name under the user's data folder.
inline constexpr const char* kUserDataFolder = "quorrel";

// The language-data directory, read afresh on every call; the first that applies:
// 1. `tessdata_path`, when the engine has one;
// 2. TESSDATA_PREFIX, when set and valid UTF-8, whatever its value ("" is the current directory);
// 3. $XDG_DATA_HOME (when absolute), else $HOME/.local/share, followed by "quorrel/tessdata";
// 4. the relative directory "tessdata".
// Environment values that are not valid UTF-8 count as unset.
std::filesystem::path tessdata_directory(const std::optional<std::string>& tessdata_path);

}  // namespace quorrel::ocr::tesseract
