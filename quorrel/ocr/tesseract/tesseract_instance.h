// One Tesseract instance, made for one call and released on every path out of it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/vision/tesseract_library.h"

namespace quorrel::ocr::tesseract {

class TesseractInstance {
 public:
  // Loads Tesseract if needed and creates an instance whose messages go to /dev/null, with
  // Tesseract's OpenMP work kept on this thread. Throws quorrel::error::QuorrelError when
  // Tesseract cannot be loaded or the instance cannot be made.
  TesseractInstance();
  // Ends and deletes the instance.
  ~TesseractInstance();
  TesseractInstance(const TesseractInstance&) = delete;
  TesseractInstance& operator=(const TesseractInstance&) = delete;

  // Initialises with the language files `languages` ("+"-joined codes) of `directory`. Answers
  // false when Tesseract reports failure (a missing or damaged file among them).
  bool init(const std::filesystem::path& directory, const std::string& languages);

  const zyvocr::platform::vision::TesseractApi& api() const { return api_; }
  TessBaseAPI* handle() const { return handle_; }

 private:
  const zyvocr::platform::vision::TesseractApi& api_;
  TessBaseAPI* handle_ = nullptr;
};

}  // namespace quorrel::ocr::tesseract
