/*
 * Turns the selected files into plain-text attachments one at a time: open, recognise all pages,
 * join the page texts, attach, then advance the progress by one. Completion is requested once,
 * after the loop, so a failure or cancel in a later file means the texts already attached are
 * never returned. Cancellation is checked again after each long step.
 */
#include "extensions/Penwright/penwright.h"

#include "extensions/shared/extension_outputs.h"
#include "extensions/shared/file_intake.h"

namespace zyvocr::penwright {

BundleInfo bundleInfo() {
  return BundleInfo::forAction("Penwright", "Penwright", "NSExtensionServiceRoleTypeEditor",
                               ActivationRule::imagesAndPDFs());
}

ActionViewController::ActionViewController(Environment environment, Outputs outputs)
    : zyvocr::ActionViewController(std::move(environment)), outputs_(std::move(outputs)) {}

void ActionViewController::runBody(const std::vector<std::string>& urls, const ZyvOCRActionExtensionSettings& settings,
                                   ExtensionItem& outputItem, std::stop_token stopToken) {
  resetProgressOnMain(static_cast<double>(urls.size()));
  for (const auto& url : urls) {
    checkCancellation(stopToken);
    // Opened before the "Reading" line is logged, so a file that cannot be opened ends the request
    // without one.
    const ZyvOCRDocument document(url);
    const std::string name = zyvDisplayName(url);
    logOnMain(StyledText::small("Reading " + name + "...\n"));
    RecognitionOptions options;
    options.stopToken = stopToken;
    options.pageRecognizer = outputs_.pageRecognizer;
    const auto pages = document.recognizeAllPages(settings, pageCompletionLogger(name), options);
    checkCancellation(stopToken);
    std::vector<std::string> texts;
    for (const auto& page : pages) texts.push_back(textFromObservations(page, settings));
    // A page with no visible text adds no gap: "page 1", blank, "page 3" gives "page 1\n\npage 3".
    const std::string text = joinedVisibleTexts(std::move(texts), settings.removeAllBlankLines);
    checkCancellation(stopToken);
    outputItem.attachments.push_back(textFileItemProvider(text, url));
    logOnMain(StyledText::small("Completed file " + name + ".\n"));
    incrementProgressOnMain();
  }
  checkCancellation(stopToken);
  completeRequestOnMain(outputItem, stopToken, [&] {
    if (auto* log = textView()) log->appendStatus(StyledText::bold("All completed. Finalizing...\n"));
  });
}

}  // namespace zyvocr::penwright
