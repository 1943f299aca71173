// The "import-device" command: a page from a scanner in reach, stored as files whose paths are the
// answer. The controller keeps the import's state machine: the first outcome (a delivery or a
// failure) finishes it, closing the import first counts as cancelled, and later reports change
// nothing. The scanner presenter looks for SANE scanners; with none in reach it closes the import
// as the user would, so the answer is "Import was cancelled.".
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "platform/ui/scanner.h"

namespace zyvocr {

struct ImportDeviceResponse {
  std::vector<std::string> paths;

  static ImportDeviceResponse fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

// Success with the paths of the received files, or failure with an error.
struct ImportOutcome {
  std::vector<std::string> paths;
  std::exception_ptr error;

  static ImportOutcome success(std::vector<std::string> paths) { return {std::move(paths), nullptr}; }
  static ImportOutcome failure(std::exception_ptr error) { return {{}, std::move(error)}; }
  bool succeeded() const { return error == nullptr; }
};

class ContinuityImportController {
 public:
  // Shows the import to the user and reports through finish() (what arrived, or why it failed) or
  // windowWillClose() (the user closed it); run() ends when it returns.
  using Presenter = std::function<void(ContinuityImportController&)>;

  explicit ContinuityImportController(Presenter presenter);

  // The outcome; failure with HelperError "Import was cancelled." when the import ended without one.
  ImportOutcome run();
  // Takes effect once; later outcomes are ignored.
  void finish(ImportOutcome outcome);
  // The user closed the import: cancelled, unless an outcome came first.
  void windowWillClose();
  bool didFinish() const { return didFinish_; }

 private:
  Presenter presenter_;
  std::optional<ImportOutcome> result_;
  bool didFinish_ = false;
};

// Scans one page from the configured device, or the first one listed.
ContinuityImportController::Presenter scannerImportPresenter(
    platform::ui::ScannerConfiguration configuration = platform::ui::ScannerConfiguration::fromEnvironment());

// The command: runs the controller and answers its paths, or throws its failure.
ImportDeviceResponse importDevice(ContinuityImportController& controller);

}  // namespace zyvocr
