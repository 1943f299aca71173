// Making sure a Tesseract language file is in the data directory: taken from the system's language
// packs when they have it, otherwise downloaded once from a public repository of trained data.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quorrel/ocr/tesseract/http_download.h"

namespace quorrel::ocr::tesseract {

// The repository every "<code>.traineddata" is fetched from, as base + "/" + file name.
inline constexpr const char* kTraineddataBaseAddress = "https://raw.githubusercontent.com/tesseract-ocr/tessdata_fast/main";

// Where missing language files come from.
struct TraineddataSource {
  std::string base_address = kTraineddataBaseAddress;
  // The largest model published is far below this.
  DownloadLimits limits{std::chrono::seconds(30), std::chrono::seconds(60), 256ull << 20};
  // Looked in before any download; nothing to download straight away.
  std::optional<std::filesystem::path> system_directory = default_system_directory();

  // The folder Debian's tesseract-ocr-<lang> packages install into.
  static std::filesystem::path default_system_directory();
};

// Makes sure "<code>.traineddata" exists in `directory` (an empty file counts as missing). A file
// the system's language packs hold is linked in; any other is downloaded into a private folder,
// checked by loading it into Tesseract, and only then moved into place, so a failed, cut-off or
// foreign download (an HTML page, say) installs nothing. Within the process one thread fetches a
// given file while the others wait for it. `code` must be a valid code (tesseract_language_codes).
// Throws quorrel::error::QuorrelError.
void ensure_traineddata(const std::filesystem::path& directory, const std::string& code,
                        const TraineddataSource& source = {});

}  // namespace quorrel::ocr::tesseract
