// The OCR engine a parse uses, chosen from its settings once, before the document is opened.
#pragma once

#include <memory>

#include "quorrel/config/quorrel_config.h"
#include "quorrel/ocr/ocr_engine.h"

namespace quorrel::ocr {

// The engine's name when it is an OCR server.
inline constexpr const char* kHttpOcrEngineName = "http-ocr";

// No engine when OCR is off (whatever else is set); with an OCR server address, the server
// engine with copies of its address, headers and hedge delays; otherwise Tesseract with a copy of
// the language-data directory. Never fails and touches neither files nor network: a wrong
// directory or an unreachable server shows only when recognition runs.
std::shared_ptr<const OcrEngine> choose_ocr_engine(const config::QuorrelConfig& config);

}  // namespace quorrel::ocr
