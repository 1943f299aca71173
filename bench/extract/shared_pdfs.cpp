/*
 * Collects PDF paths from two optional places under the test data, skipping whichever is absent,
 * so the result may be empty.
 */
#include "bench/extract/shared_pdfs.h"

#include <algorithm>

namespace zyvocr::bench {

std::vector<std::string> sharedBornDigitalPdfs(const std::filesystem::path& testdata) {
  std::vector<std::string> files;
  const std::filesystem::path camelot = testdata / "camelot";
  if (std::filesystem::is_directory(camelot)) {
    for (const auto& entry : std::filesystem::directory_iterator(camelot)) {
      if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
    }
  }
  // Directory iteration order is unspecified. Sorting before tagged.pdf is appended keeps that
  // file last.
  std::sort(files.begin(), files.end());
  const std::filesystem::path tagged = testdata / "ocrmypdf" / "tagged.pdf";
  if (std::filesystem::exists(tagged)) files.push_back(tagged.string());
  return files;
}

}  // namespace zyvocr::bench
