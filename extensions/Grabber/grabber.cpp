#include "extensions/Grabber/grabber.h"

#include <cstdint>

#include "ZyvOCRHelper/recognition/page_text_assembly.h"
#include "base/fs/files.h"
#include "base/unicode/properties.h"
#include "extensions/shared/extension_outputs.h"
#include "extensions/shared/file_intake.h"

namespace zyvocr::grabber {

namespace {

// The largest plain-text file the action reads whole onto the clipboard.
constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;

// Holds a character other than white space and line breaks (Unicode White_Space).
bool hasVisibleCharacter(const std::string& text) { return !base::unicode::allOf(text, base::unicode::isWhiteSpace); }

}  // namespace

BundleInfo bundleInfo() {
  BundleInfo info;
  info.bundleExecutable = "Grabber";
  info.bundleDisplayName = "Copy Text To Clipboard";
  info.bundleIdentifier = "Maelis-Vantor.ZyvOCR.Grabber";
  info.shortVersionString = BundleInfo::builtShortVersionString();
  info.bundleVersion = BundleInfo::builtBundleVersion();
  info.principalClass = "Grabber.ActionViewController";
  info.serviceRoleType = "NSExtensionServiceRoleTypeViewer";
  info.activationRule.quantifier = ActivationRule::Quantifier::exactlyOne;
  info.activationRule.typeIdentifiers = {"com.adobe.pdf",    "public.image",      "public.plain-text",
                                         "public.png",       "public.jpeg",       "public.jpeg-2000",
                                         "com.compuserve.gif", "com.microsoft.bmp"};
  info.activationRule.selectionDescription = "exactly one PDF, image or plain-text file";
  return info;
}

ActionViewController::ActionViewController(Environment environment, Outputs outputs)
    : zyvocr::ActionViewController(std::move(environment)), outputs_(std::move(outputs)) {}

void ActionViewController::runBody(const std::vector<std::string>& urls, const ZyvOCRActionExtensionSettings& settings,
                                   ExtensionItem& outputItem, std::stop_token stopToken) {
  // Work units: one per text file, one per page of every other file. A file that does not open
  // fails here, before any file is processed.
  std::int64_t units = 0;
  for (const auto& url : urls) {
    units += zyvIsPlainText(url) ? 1 : ZyvOCRDocument(url).pageCount();
  }
  performOnMain([&] {
    if (auto* progress = progressIndicator()) {
      progress->setDoubleValue(0);
      progress->setMaxValue(static_cast<double>(units < 2 ? 1 : units));
    }
    if (auto* log = textView()) log->appendStatus(StyledText::small("Reading " + std::to_string(urls.size()) + " files. Please wait...\n"));
  });

  std::vector<std::string> texts;
  for (const auto& url : urls) {
    checkCancellation(stopToken);
    const std::string name = zyvDisplayName(url);
    if (zyvIsPlainText(url)) {
      texts.push_back(base::fs::readUTF8File(url, kMaxTextFileBytes));
      checkCancellation(stopToken);
      performOnMain([&] {
        if (auto* progress = progressIndicator()) progress->incrementBy(1);
        if (auto* log = textView()) log->appendStatus(StyledText::small("Copied " + name + ".\n"));
      });
      continue;
    }
    const ZyvOCRDocument document(url);
    RecognitionOptions options;
    options.stopToken = stopToken;
    options.pageRecognizer = outputs_.pageRecognizer;
    const auto pages = document.recognizeAllPages(
        settings,
        [&](std::int64_t pageIndex, std::int64_t pageCount) {
          performOnMain([&] {
            if (auto* progress = progressIndicator()) progress->incrementBy(1);
            if (auto* log = textView()) {
              log->appendStatus(StyledText::small("Page " + std::to_string(pageIndex + 1) + " / " +
                                                  std::to_string(pageCount) + " of " + name + " completed.\n"));
            }
          });
        },
        options);
    checkCancellation(stopToken);
    for (const auto& page : pages) texts.push_back(textFromObservations(page, settings));
  }

  std::vector<std::string> kept;
  for (auto& text : texts) {
    if (hasVisibleCharacter(text)) kept.push_back(std::move(text));
  }
  const std::string joined = zyvOCRJoinTextBlocks(kept, settings.removeAllBlankLines);
  checkCancellation(stopToken);

  performOnMain([&] {
    // Cancelled meanwhile: the cancel already ended the request, and the clipboard stays as it was.
    if (stopToken.stop_requested()) return;
    const std::string clipboardText = joined.empty() ? std::string("No text found.") : joined;
    if (outputs_.copyText) {
      outputs_.copyText(clipboardText);
    } else {
      copyTextToClipboard(clipboardText);
    }
    if (auto* context = extensionContext()) context->completeRequestReturningItems({outputItem});
  });
}

}  // namespace zyvocr::grabber
