// Runs one request of a file action inside a test: the host's main loop on the calling thread, the
// log and progress bar recorded, the settings given, and a hook before each recognised page that
// can press the window's buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extensions/host/host.h"
#include "extensions/shared/document_recognition.h"

namespace zyvocr::testing {

class RecordingTextView : public TextView {
 public:
  void append(const StyledText& text) override { lines.push_back(text); }
  void scrollToEndOfDocument() override {}
  std::vector<StyledText> lines;

  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const auto& line : lines) result.push_back(line.text);
    return result;
  }
};

class RecordingProgress : public ProgressIndicator {
 public:
  void setDoubleValue(double v) override { value = v; }
  void setMaxValue(double m) override { maxValue = m; }
  void incrementBy(double d) override { value += d; }
  double value = -1;
  double maxValue = -1;
};

// `Controller` takes (Environment, Outputs) where Outputs has a pageRecognizer.
template <typename Controller>
struct ActionRun {
  RecordingTextView log;
  RecordingProgress progress;
  std::optional<ExtensionRequest::Outcome> outcome;
  BundleInfo info;
  ZyvOCRActionExtensionSettings settings;
  // Recognises a page as one line "text of page <n>" unless replaced.
  PageRecognizer recognizer = [](const ZyvOCRDocument&, std::int64_t page) {
    return std::vector<OcrObservation>{{"text of page " + std::to_string(page + 1), {0.1, 0.5, 0.5, 0.1}, std::nullopt}};
  };
  // Runs on the recogniser's thread before each page, with the host (to press its buttons).
  std::function<void(extension_host::ActionHost&, std::int64_t page)> beforePage;
  // Sets the controller's other outputs.
  std::function<void(typename Controller::Outputs&)> configureOutputs;

  explicit ActionRun(BundleInfo bundleInfo) : info(std::move(bundleInfo)) {}

  void operator()(std::vector<ExtensionItem> items) {
    ActionViewController::Environment environment;
    environment.bundleInfo = info;
    environment.textView = &log;
    environment.progressIndicator = &progress;
    environment.loadSettings = [this] { return settings; };
    extension_host::ActionHost* hostPointer = nullptr;
    typename Controller::Outputs outputs;
    outputs.pageRecognizer = [this, &hostPointer](const ZyvOCRDocument& document, std::int64_t page) {
      if (beforePage) beforePage(*hostPointer, page);
      return recognizer(document, page);
    };
    if (configureOutputs) configureOutputs(outputs);
    extension_host::ActionHost host(std::move(items), environment,
                                    [&outputs](const ActionViewController::Environment& e) {
                                      return std::make_shared<Controller>(e, outputs);
                                    });
    hostPointer = &host;
    outcome = host.run();
  }
  void operator()(const std::vector<std::string>& files) { (*this)(extension_host::selectionItems(files)); }

  int status() const { return extension_host::exitStatus(outcome); }
  std::optional<std::string> cancelMessage() const {
    if (!outcome || !std::holds_alternative<RequestError>(*outcome)) return std::nullopt;
    const auto& error = std::get<RequestError>(*outcome);
    EXPECT_EQ(error.domain, "NSCocoaErrorDomain");
    EXPECT_EQ(error.code, 3072);
    return error.localizedDescription;
  }
  // The attachments of the returned item; empty when the request did not complete.
  std::vector<ItemProvider> returnedAttachments() const {
    if (!outcome || !std::holds_alternative<std::vector<ExtensionItem>>(*outcome)) return {};
    const auto& items = std::get<std::vector<ExtensionItem>>(*outcome);
    return items.empty() ? std::vector<ItemProvider>{} : items.front().attachments;
  }
};

}  // namespace zyvocr::testing
