/*
 * Turns the parse settings into an engine through early returns. Their order matters: the off
 * switch is tested first, and the address is dereferenced only after the unset case has returned.
 */
#include "quorrel/ocr/engine_choice.h"

#include "quorrel/ocr/http_simple/http_ocr_engine.h"
#include "quorrel/ocr/tesseract/tesseract_ocr_engine.h"

namespace quorrel::ocr {

std::shared_ptr<const OcrEngine> choose_ocr_engine(const config::QuorrelConfig& config) {
  if (!config.ocr_enabled) return nullptr;
  if (!config.ocr_server_url) return std::make_shared<const tesseract::TesseractOcrEngine>(config.tessdata_path);
  return std::make_shared<const http_simple::HttpOcrEngine>(kHttpOcrEngineName, *config.ocr_server_url,
                                                            config.ocr_server_headers, config.ocr_hedge_delays_ms);
}

}  // namespace quorrel::ocr
