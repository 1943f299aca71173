// Convert to plain text files: the action that recognises each selected image or PDF and returns
// one text file per file, saved beside it. Its declared information and its controller.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "extensions/shared/action_view_controller.h"
#include "extensions/shared/bundle_info.h"
#include "extensions/shared/document_recognition.h"

namespace zyvocr::penwright {

// The action's information property list.
BundleInfo bundleInfo();

class ActionViewController : public zyvocr::ActionViewController {
 public:
  struct Outputs {
    // Recognises one page; the document's own recognition when unset.
    PageRecognizer pageRecognizer;
  };

  explicit ActionViewController(Environment environment, Outputs outputs = {});

 protected:
  std::string header() const override { return "-- Convert to plain text files with ZyvOCR --"; }
  std::string refusalMessage() const override { return "Expected at least one supported image or PDF."; }
  bool logsOpeningLine() const override { return false; }
  void runBody(const std::vector<std::string>& urls, const ZyvOCRActionExtensionSettings& settings,
               ExtensionItem& outputItem, std::stop_token stopToken) override;

 private:
  Outputs outputs_;
};

}  // namespace zyvocr::penwright
