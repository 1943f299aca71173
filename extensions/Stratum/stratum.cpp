#include "extensions/Stratum/stratum.h"

#include "extensions/shared/extension_outputs.h"
#include "extensions/shared/file_intake.h"

namespace zyvocr::stratum {

BundleInfo bundleInfo() {
  return BundleInfo::forAction("Stratum", "Stratum", "NSExtensionServiceRoleTypeEditor", ActivationRule::imagesAndPDFs());
}

ActionViewController::ActionViewController(Environment environment, Outputs outputs)
    : zyvocr::ActionViewController(std::move(environment)), outputs_(std::move(outputs)) {}

// The recognised lines go to the PDF as they are: no page text is assembled here, and no page
// lines are logged, so each file's "Reading" line stays open until its recognition is done.
void ActionViewController::runBody(const std::vector<std::string>& urls, const ZyvOCRActionExtensionSettings& settings,
                                   ExtensionItem& outputItem, std::stop_token stopToken) {
  resetProgressOnMain(static_cast<double>(urls.size()));
  for (const auto& url : urls) {
    checkCancellation(stopToken);
    const ZyvOCRDocument document(url);
    logOnMain(StyledText::small("Reading " + zyvDisplayName(url) + "..."));
    RecognitionOptions options;
    options.stopToken = stopToken;
    options.pageRecognizer = outputs_.pageRecognizer;
    auto pages = document.recognizeAllPages(settings, {}, options);
    checkCancellation(stopToken);
    outputItem.attachments.push_back(searchablePDFItemProvider(url, document, std::move(pages), settings));
    logOnMain(StyledText::small(" Done.\n"));
    incrementProgressOnMain();
  }
  checkCancellation(stopToken);
  completeRequestOnMain(outputItem, stopToken, [&] {
    if (auto* log = textView()) log->appendStatus(StyledText::bold("Finalizing request, please wait...\n"));
  });
}

}  // namespace zyvocr::stratum
