// The configuration object of class `Quorrel`: `JsQuorrelConfig`, every setting of
// `quorrel::config::QuorrelConfig` as one optional property, with the crop box (`JsCropBox`) and
// the orientation corrections (`JsPageOrientationCorrection`) inside it. An absent property keeps
// the setting's default; only an unknown `outputFormat` is refused here, every other value is left
// for the parser to check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorrel-napi/src/record.h"
#include "quorrel/config/quorrel_config.h"

namespace quorrel_napi {

// Fractions of the page cut away at each edge.
struct JsCropBox {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;
};

struct JsPageOrientationCorrection {
  std::uint32_t page = 0;
  std::uint32_t angle = 0;  // degrees
};

// The OCR server's extra headers: an object with one string property per header. Read from the
// names Node-API lists for the object (its own and inherited enumerable string keys); written as
// one property per pair, a later pair of the same name replacing an earlier one.
struct JsHeaders {
  std::vector<std::pair<std::string, std::string>> pairs;
};

template <>
struct Js<JsHeaders> {
  static JsHeaders read(napi_env env, napi_value object);
  static napi_value write(napi_env env, const JsHeaders& headers);
};

struct JsQuorrelConfig {
  std::optional<std::string> ocrLanguage;
  std::optional<bool> ocrEnabled;
  std::optional<std::string> ocrServerUrl;
  std::optional<JsHeaders> ocrServerHeaders;
  std::optional<std::string> tessdataPath;
  std::optional<std::uint32_t> maxPages;
  std::optional<std::string> targetPages;
  std::optional<bool> extractScreenshots;
  std::optional<bool> continueOnPageError;
  std::optional<double> dpi;
  std::optional<std::string> outputFormat;  // "json", "text", "markdown" or "md"
  std::optional<bool> preserveVerySmallText;
  std::optional<std::string> password;
  std::optional<bool> quiet;
  std::optional<std::uint32_t> numWorkers;
  std::optional<std::string> imageMode;  // "off" or "none", "embed"; anything else is a placeholder
  std::optional<bool> extractImages;
  std::optional<std::string> imageOutputDir;
  std::optional<bool> extractLinks;
  std::optional<bool> keepHeadersFooters;
  std::optional<bool> extractAnnotations;
  std::optional<bool> extractBlocks;
  std::optional<bool> extractFormFields;
  std::optional<bool> extractStructureTree;
  std::optional<bool> extractXfaPackets;
  std::optional<bool> extractDocumentMetadata;
  std::optional<bool> extractContentBounds;
  std::optional<bool> detectScreenshotRects;
  std::optional<bool> renderFormFields;
  std::optional<bool> ocrFailureFatal;
  std::optional<std::vector<std::uint32_t>> ocrHedgeDelaysMs;
  std::optional<bool> emitWordBoxes;
  std::optional<bool> extractTextMetadata;
  std::optional<JsCropBox> cropBox;
  std::optional<bool> skipDiagonalText;
  std::optional<std::vector<JsPageOrientationCorrection>> pageOrientationCorrections;
  std::optional<bool> includeComplexity;
  std::optional<bool> extractVectorGraphics;

  // The default configuration with every present property laid over it: floats rounded to 32 bits,
  // counts widened, angles above 65535 held at 65535. Throws GenericFailure "invalid outputFormat:
  // X (expected 'json', 'text', or 'markdown')" for an unknown format.
  quorrel::config::QuorrelConfig to_native() const;
  // Every setting, except the optional texts, the headers and the crop box when they are unset or
  // empty. Counts are reported as their low 32 bits; hedge delays are held at 4294967295 instead.
  static JsQuorrelConfig from_native(const quorrel::config::QuorrelConfig& config);
};

template <>
struct Record<JsCropBox> {
  static constexpr const char* name = "JsCropBox";
  static constexpr auto fields = std::make_tuple(field("top", &JsCropBox::top), field("right", &JsCropBox::right),
                                                 field("bottom", &JsCropBox::bottom), field("left", &JsCropBox::left));
};

template <>
struct Record<JsPageOrientationCorrection> {
  static constexpr const char* name = "JsPageOrientationCorrection";
  static constexpr auto fields = std::make_tuple(field("page", &JsPageOrientationCorrection::page),
                                                 field("angle", &JsPageOrientationCorrection::angle));
};

template <>
struct Record<JsQuorrelConfig> {
  using C = JsQuorrelConfig;
  static constexpr const char* name = "JsQuorrelConfig";
  static constexpr auto fields = std::make_tuple(
      field("ocrLanguage", &C::ocrLanguage),
      field("ocrEnabled", &C::ocrEnabled),
      field("ocrServerUrl", &C::ocrServerUrl),
      field("ocrServerHeaders", &C::ocrServerHeaders),
      field("tessdataPath", &C::tessdataPath),
      field("maxPages", &C::maxPages),
      field("targetPages", &C::targetPages),
      field("extractScreenshots", &C::extractScreenshots),
      field("continueOnPageError", &C::continueOnPageError),
      field("dpi", &C::dpi),
      field("outputFormat", &C::outputFormat),
      field("preserveVerySmallText", &C::preserveVerySmallText),
      field("password", &C::password),
      field("quiet", &C::quiet),
      field("numWorkers", &C::numWorkers),
      field("imageMode", &C::imageMode),
      field("extractImages", &C::extractImages),
      field("imageOutputDir", &C::imageOutputDir),
      field("extractLinks", &C::extractLinks),
      field("keepHeadersFooters", &C::keepHeadersFooters),
      field("extractAnnotations", &C::extractAnnotations),
      field("extractBlocks", &C::extractBlocks),
      field("extractFormFields", &C::extractFormFields),
      field("extractStructureTree", &C::extractStructureTree),
      field("extractXfaPackets", &C::extractXfaPackets),
      field("extractDocumentMetadata", &C::extractDocumentMetadata),
      field("extractContentBounds", &C::extractContentBounds),
      field("detectScreenshotRects", &C::detectScreenshotRects),
      field("renderFormFields", &C::renderFormFields),
      field("ocrFailureFatal", &C::ocrFailureFatal),
      field("ocrHedgeDelaysMs", &C::ocrHedgeDelaysMs),
      field("emitWordBoxes", &C::emitWordBoxes),
      field("extractTextMetadata", &C::extractTextMetadata),
      field("cropBox", &C::cropBox),
      field("skipDiagonalText", &C::skipDiagonalText),
      field("pageOrientationCorrections", &C::pageOrientationCorrections),
      field("includeComplexity", &C::includeComplexity),
      field("extractVectorGraphics", &C::extractVectorGraphics));
};

}  // namespace quorrel_napi
