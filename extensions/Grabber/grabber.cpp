/*
 * Turns the selected files into one text and puts it on the clipboard. runBody first counts the
 * work to size the progress bar, then walks the files in order, taking plain text as it is and
 * recognising the pages of the rest. The pieces gather in one list, are joined, and reach the
 * clipboard only in the completion step, which also stores the summary that completionSummary
 * returns.
 */
#include "extensions/Grabber/grabber.h"

#include <cstdint>

#include "base/fs/files.h"
#include "base/unicode/graphemes.h"
#include "extensions/shared/extension_outputs.h"
#include "extensions/shared/file_intake.h"

namespace zyvocr::grabber {

namespace {

// The largest plain-text file the action reads whole onto the clipboard.
constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;

}  // namespace

// Counts graphemes rather than bytes, line ends included: "Zoë & Milk" plus its newline gives
// "Copied 11 characters", although ë takes two bytes in UTF-8.
std::string copiedSummary(const std::string& clipboardText, bool foundText) {
  if (!foundText) return clipboardText;
  return "Copied " + std::to_string(base::unicode::graphemeCount(clipboardText)) + " characters";
}

BundleInfo bundleInfo() {
  ActivationRule rule;
  rule.quantifier = ActivationRule::Quantifier::exactlyOne;
  rule.typeIdentifiers = {"com.adobe.pdf",      "public.image",     "public.plain-text", "public.png",
                          "public.jpeg",        "public.jpeg-2000", "com.compuserve.gif", "com.microsoft.bmp"};
  rule.selectionDescription = "exactly one PDF, image or plain-text file";
  return BundleInfo::forAction("Grabber", "Copy Text To Clipboard", "NSExtensionServiceRoleTypeViewer", std::move(rule));
}

ActionViewController::ActionViewController(Environment environment, Outputs outputs)
    : zyvocr::ActionViewController(std::move(environment)), outputs_(std::move(outputs)) {}

void ActionViewController::runBody(const std::vector<std::string>& urls, const ZyvOCRActionExtensionSettings& settings,
                                   ExtensionItem& outputItem, std::stop_token stopToken) {
  // Work units: one per text file, one per page of every other file. A file that does not open
  // fails here, before any file is processed.
  std::int64_t units = 0;
  for (const auto& url : urls) {
    // The document made here serves only for its page count; the loop below opens the file again
    // to recognise it.
    units += zyvIsPlainText(url) ? 1 : ZyvOCRDocument(url).pageCount();
  }
  // The maximum is at least 1, even with no units: a text file and a three-page PDF give 4, an
  // empty PDF gives 1.
  resetProgressOnMain(static_cast<double>(units < 2 ? 1 : units));
  logOnMain(StyledText::small("Reading " + std::to_string(urls.size()) + " files. Please wait...\n"));

  std::vector<std::string> texts;
  for (const auto& url : urls) {
    checkCancellation(stopToken);
    const std::string name = zyvDisplayName(url);
    if (zyvIsPlainText(url)) {
      // Only a regular file is read: a FIFO named like a text file fails at once.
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
    const auto logPage = pageCompletionLogger(name);
    const auto pages = document.recognizeAllPages(
        settings,
        [&](std::int64_t pageIndex, std::int64_t pageCount) {
          // Progress moves before the page line is logged, the order the end-to-end test expects.
          incrementProgressOnMain();
          logPage(pageIndex, pageCount);
        },
        options);
    checkCancellation(stopToken);
    // Adds one entry per page, so pages and whole text files are joined alike, in selection order.
    for (const auto& page : pages) texts.push_back(textFromObservations(page, settings));
  }

  const std::string joined = joinedVisibleTexts(std::move(texts), settings.removeAllBlankLines);
  checkCancellation(stopToken);

  // Cancelled meanwhile: the clipboard stays as it was.
  completeRequestOnMain(outputItem, stopToken, [&] {
    // joined itself stays unchanged, because its emptiness later tells copiedSummary that the
    // clipboard holds the fallback message.
    const std::string clipboardText = joined.empty() ? std::string("No text found.") : joined;
    if (outputs_.copyText) {
      outputs_.copyText(clipboardText);
    } else {
      copyTextToClipboard(clipboardText);
    }
    summary_ = copiedSummary(clipboardText, !joined.empty());
  });
}

}  // namespace zyvocr::grabber
