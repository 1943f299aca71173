/*
 * Turns one page image into cleaned text through a single chat request to the local runtime. The
 * PNG is read, encoded into a JSON body and posted; the reply's status is checked before its JSON
 * is parsed, and the extracted text then passes through the clean-up steps. Nothing is kept
 * between calls except two compiled patterns, and failures at each stage reach the caller as
 * exceptions.
 */
#include "ZyvOCRHelper/cli/local_llm_request.h"

#include <openssl/evp.h>

#include "ZyvOCRHelper/cli/local_llm_http.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/recognition/page_text_assembly.h"
#include "ZyvOCRHelper/recognition/text_recognition.h"
#include "base/fs/files.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "base/unicode/regex.h"

namespace zyvocr {

namespace json = base::json;
namespace uni = base::unicode;

namespace {

// A page image above this size is not a rendered page.
constexpr std::size_t kMaxImageBytes = std::size_t{256} << 20;

// Base64 gives four characters for every three bytes begun: 4 bytes need 4 * ((4 + 2) / 3) = 8.
// EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator. The
// length must fit an int, which kMaxImageBytes is there to ensure for page images.
std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string trimmed(std::string_view text) { return std::string(uni::trim(text, uni::isWhitespaceOrNewline)); }

// Matching is done on UTF-16, so the text is converted there and back, and every match is replaced
// by nothing.
std::string removingMatches(const uni::Regex& pattern, std::string_view text) {
  return uni::toUTF8(pattern.replaceAllLiteral(uni::toUTF16(text), u""));
}

// Compiled on first use and then shared. Only sequences ending in "m" match: ESC[1;31m goes, while
// a line-erasing ESC[2K stays.
const uni::Regex& terminalColours() {
  static const uni::Regex pattern(std::string_view("\\u001B\\[[0-9;]*m"));
  return pattern;
}

// The src attribute must come first and stand alone: a tag for images/bbox_10_20_300_400.png goes,
// but one that also carries an alt text stays.
const uni::Regex& boundingBoxImageTags() {
  static const uni::Regex pattern(std::string_view(
      "(?i)<img\\s+src\\s*=\\s*[\"']images/bbox_[0-9]+_[0-9]+_[0-9]+_[0-9]+\\.(?:jpe?g|png)[\"']\\s*/?>"));
  return pattern;
}

}  // namespace

json::Value cliLocalLlmRequestBody(std::string_view pngBytes, const CliLocalLlmSettings& settings) {
  json::Value content = json::Value::array();
  content.push_back({{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64," + base64(pngBytes)}}}});
  if (settings.prompt) content.push_back({{"type", "text"}, {"text", *settings.prompt}});
  json::Value message = {{"role", "user"}, {"content", std::move(content)}};
  // The fixed sampling values repeat those in cliLocalLlmServerArguments; change both together.
  // Streaming is off because cliLocalLlmText parses the whole body as one JSON document.
  return {{"model", settings.model.alias},
          {"messages", json::Value::array({std::move(message)})},
          {"max_tokens", settings.maxTokens},
          {"temperature", settings.temperature},
          {"top_k", 0},
          {"top_p", settings.topP},
          {"repeat_last_n", 64},
          {"repeat_penalty", 1.1},
          {"stream", false}};
}

// A null pointer stands for a choice without content. Array parts are joined with no separator, so
// "ab" and "cd" give "abcd".
std::string localLlmTextFromContent(const json::Value* content) {
  if (content == nullptr) return {};
  if (content->is_string()) return content->get<std::string>();
  std::string text;
  if (content->is_array()) {
    for (const auto& part : *content) {
      if (!part.is_object()) continue;
      const auto it = part.find("text");
      if (it != part.end() && it->is_string()) text += it->get<std::string>();
    }
  }
  return text;
}

std::string cliLocalLlmText(std::string_view body) {
  const json::Value reply = json::parse(body);
  const auto unexpected = [] { return HelperError("OCR AI returned an unexpected response."); };
  if (!reply.is_object()) throw unexpected();
  const auto choices = reply.find("choices");
  if (choices == reply.end() || !choices->is_array()) throw unexpected();
  std::string text;
  for (const auto& choice : *choices) {
    if (!choice.is_object()) throw unexpected();
    const json::Value* content = nullptr;
    const auto message = choice.find("message");
    const auto delta = choice.find("delta");
    const json::Value* holder = nullptr;
    // The first object found wins: message, then delta, then the choice itself. A message without
    // content therefore adds nothing, even if the delta beside it has some.
    if (message != choice.end() && message->is_object()) {
      holder = &*message;
    } else if (delta != choice.end() && delta->is_object()) {
      holder = &*delta;
    } else {
      holder = &choice;
    }
    const auto found = holder->find("content");
    if (found != holder->end()) content = &*found;
    text += localLlmTextFromContent(content);
  }
  // Colours go before trimming, so a space in front of a closing colour code is trimmed as well.
  return trimmed(removingMatches(terminalColours(), text));
}

std::string applyCliLocalLlmPostProcessing(std::string text, const CliLocalLlmSettings& settings) {
  // Trimmed again because a removed tag at either end can leave blank lines behind.
  if (settings.model.stripsBoundingBoxImageTags) text = trimmed(removingMatches(boundingBoxImageTags(), text));
  // Only the two fields set here carry the user's choices; the rest of the payload keeps its
  // defaults.
  SettingsPayload steps;
  steps.usePostProcessing = settings.usePostProcessing;
  steps.postProcessSteps = settings.postProcessSteps;
  text = applyingPostProcessSteps(std::move(text), steps);
  return applyZyvOCRCommonFixes(text, settings.repairHyphenatedLineBreaks, settings.normalizePunctuationSpacing,
                                settings.collapseRepeatedBlankLines, settings.removeAllBlankLines);
}

std::string requestCliLocalLlmOcr(const std::filesystem::path& imageURL, int port, const CliLocalLlmSettings& settings,
                                  std::chrono::milliseconds timeout) {
  const std::string png = base::fs::readFile(imageURL, kMaxImageBytes);
  CliHTTPRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/v1/chat/completions";
  request.method = "POST";
  request.jsonBody = json::encode(cliLocalLlmRequestBody(png, settings));
  const CliHTTPResponse response = cliHTTPData(request, timeout);
  if (response.status < 200 || response.status > 299) {
    throw HelperError("OCR AI failed with HTTP " + std::to_string(response.status) + ": " +
                      (uni::isValidUTF8(response.body) ? response.body : std::string("No response body.")));
  }
  return applyCliLocalLlmPostProcessing(cliLocalLlmText(response.body), settings);
}

}  // namespace zyvocr
