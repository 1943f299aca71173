// One page sent to the local OCR AI runtime: the chat-completions request (the page as a base64
// PNG data URL, then the instruction when there is one), the text read out of the reply, and its
// clean-up (terminal colours, the figure tags of the OvisOCR model, the user's find-and-replace
// steps and the common text fixes).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "ZyvOCRHelper/cli/local_llm_settings.h"
#include "base/json/json.h"

namespace zyvocr {

// The request body for a PNG file's bytes.
base::json::Value cliLocalLlmRequestBody(std::string_view pngBytes, const CliLocalLlmSettings& settings);

// The text of one content value: a string whole, the "text" strings of an array's objects joined,
// anything else empty.
std::string localLlmTextFromContent(const base::json::Value* content);

// The reply's text: every choice's content joined, terminal colour sequences removed, trimmed.
// Throws HelperError "OCR AI returned an unexpected response." without a list of choices, and the
// JSON reader's error for a body that is not JSON.
std::string cliLocalLlmText(std::string_view body);

// Figure tags (when the model writes them), the post-processing steps and the common fixes.
std::string applyCliLocalLlmPostProcessing(std::string text, const CliLocalLlmSettings& settings);

// Sends the PNG at `imageURL` to the runtime on 127.0.0.1:`port` and answers the page's cleaned
// text, possibly empty. Throws HelperError with the runtime's status and body for a failed
// request, and the file's error when the image cannot be read.
std::string requestCliLocalLlmOcr(const std::filesystem::path& imageURL, int port, const CliLocalLlmSettings& settings,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(600));

}  // namespace zyvocr
