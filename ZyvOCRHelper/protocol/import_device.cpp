#include "ZyvOCRHelper/protocol/import_device.h"

#include "ZyvOCRHelper/protocol/helper_error.h"

namespace zyvocr {

namespace json = base::json;
namespace ui = platform::ui;

namespace {
constexpr const char* kCancelledMessage = "Import was cancelled.";
}

ImportDeviceResponse ImportDeviceResponse::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::vector<std::string>>("paths")};
}

json::Value ImportDeviceResponse::toJSON() const { return json::ObjectBuilder().set("paths", paths).build(); }

ContinuityImportController::ContinuityImportController(Presenter presenter) : presenter_(std::move(presenter)) {}

ImportOutcome ContinuityImportController::run() {
  try {
    if (presenter_) presenter_(*this);
  } catch (...) {
    finish(ImportOutcome::failure(std::current_exception()));
  }
  if (result_) return *result_;
  return ImportOutcome::failure(std::make_exception_ptr(HelperError(kCancelledMessage)));
}

void ContinuityImportController::finish(ImportOutcome outcome) {
  if (didFinish_) return;
  didFinish_ = true;
  result_ = std::move(outcome);
}

void ContinuityImportController::windowWillClose() {
  if (!didFinish_) finish(ImportOutcome::failure(std::make_exception_ptr(HelperError(kCancelledMessage))));
}

ContinuityImportController::Presenter scannerImportPresenter(ui::ScannerConfiguration configuration) {
  return [configuration = std::move(configuration)](ContinuityImportController& controller) {
    std::vector<std::string> devices;
    if (configuration.device) {
      devices.push_back(*configuration.device);
    } else {
      devices = ui::listScanners(configuration);
    }
    if (devices.empty()) {
      // Nothing in reach to import from: the same as closing the import window.
      controller.windowWillClose();
      return;
    }
    controller.finish(ImportOutcome::success({ui::scanPage(configuration, devices.front()).string()}));
  };
}

ImportDeviceResponse importDevice(ContinuityImportController& controller) {
  auto outcome = controller.run();
  if (!outcome.succeeded()) std::rethrow_exception(outcome.error);
  return {std::move(outcome.paths)};
}

}  // namespace zyvocr
