// The languages Tesseract is asked for: the configured "+"-joined list mapped to Tesseract's codes,
// each of which names one language file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorrel::ocr::tesseract {

// Tesseract's code for one requested language: common two-letter codes and a few regional ones
// map to Tesseract's names ("en" -> "eng", "zh-TW" -> "chi_tra"), matched whatever their case and
// surrounding white space; any other code comes back trimmed, its case unchanged. Never fails.
std::string normalize_language_code(std::string_view code);

// The codes of `language` split at "+", with empty and blank parts dropped, each normalised.
// Every code must be letters, digits and underscores, optionally inside Tesseract's "script/"
// folder, since it becomes a file name and part of a download address. Throws
// quorrel::error::QuorrelError for a list that names no language or holds another code.
std::vector<std::string> tesseract_language_codes(std::string_view language);

}  // namespace quorrel::ocr::tesseract
