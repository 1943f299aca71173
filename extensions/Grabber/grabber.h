// Copy Text To Clipboard: the action that recognises the text of the selected PDF, image or
// plain-text file and leaves it on the clipboard. Its declared information and its controller.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "extensions/shared/action_view_controller.h"
#include "extensions/shared/bundle_info.h"
#include "extensions/shared/document_recognition.h"

namespace zyvocr::grabber {

// The action's information property list.
BundleInfo bundleInfo();

// What a completed copy tells the user outside a terminal: "Copied <n> characters" (grapheme
// clusters), or the clipboard text itself ("No text found.") when nothing was found.
std::string copiedSummary(const std::string& clipboardText, bool foundText);

class ActionViewController : public zyvocr::ActionViewController {
 public:
  struct Outputs {
    // Recognises one page; the document's own recognition when unset.
    PageRecognizer pageRecognizer;
    // Puts the text on the clipboard; copyTextToClipboard when unset.
    std::function<void(const std::string&)> copyText;
  };

  explicit ActionViewController(Environment environment, Outputs outputs = {});

  // After a completed request: copiedSummary of what went to the clipboard; empty before. Main thread.
  std::string completionSummary() const override { return summary_; }

 protected:
  std::string header() const override { return "-- Copying text to clipboard with ZyvOCR --"; }
  std::string refusalMessage() const override { return "Expected at least one supported file."; }
  void runBody(const std::vector<std::string>& urls, const ZyvOCRActionExtensionSettings& settings,
               ExtensionItem& outputItem, std::stop_token stopToken) override;

 private:
  Outputs outputs_;
  std::string summary_;
};

}  // namespace zyvocr::grabber
