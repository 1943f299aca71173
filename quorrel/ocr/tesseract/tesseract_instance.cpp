#include "quorrel/ocr/tesseract/tesseract_instance.h"

#include "quorrel/ocr/ocr_failure.h"

namespace quorrel::ocr::tesseract {

namespace {

namespace vision = zyvocr::platform::vision;

const vision::TesseractApi& loadedTesseract() {
  const vision::TesseractApi* api = vision::tesseractLibrary();
  if (api == nullptr) throw ocr_failure("Tesseract could not be loaded");
  return *api;
}

}  // namespace

TesseractInstance::TesseractInstance() : api_(loadedTesseract()) {
  vision::keepOpenMPOnThisThread(api_);
  handle_ = api_.TessBaseAPICreate();
  if (handle_ == nullptr) throw ocr_failure("Tesseract could not create an instance");
  // Tesseract prints its warnings and errors (a missing language file, say) itself; the caller's
  // standard error is no place for them, and every failure is reported through our errors.
  api_.TessBaseAPISetVariable(handle_, "debug_file", "/dev/null");
}

TesseractInstance::~TesseractInstance() {
  api_.TessBaseAPIEnd(handle_);
  api_.TessBaseAPIDelete(handle_);
}

bool TesseractInstance::init(const std::filesystem::path& directory, const std::string& languages) {
  return api_.TessBaseAPIInit3(handle_, directory.c_str(), languages.c_str()) == 0;
}

}  // namespace quorrel::ocr::tesseract
