/*
 * Runs the capture command as a chain: a screenshot step yields a PNG path, which a describe step
 * and a recognise step then both read to build the two halves of the reply. The steps are passed
 * in as functions, so capture() itself knows only their order. The default screenshot step runs an
 * external program against a temporary file and hands that file over only after it has loaded as
 * an image.
 */
#include "ZyvOCRHelper/protocol/capture.h"

#include "ZyvOCRHelper/protocol/document_metadata.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/tempfile/tempfile.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "platform/ui/readable_image.h"

namespace zyvocr {

namespace json = base::json;
namespace ui = platform::ui;

CaptureRequest CaptureRequest::fromJSON(const json::Value& v) {
  const json::Object o(v);
  // An absent type stays unset here; capture() is where the default is chosen.
  return {o.optional<std::string>("type"), o.required<SettingsPayload>("settings")};
}

json::Value CaptureRequest::toJSON() const {
  return json::ObjectBuilder().set("type", type).set("settings", settings).build();
}

CaptureResponse CaptureResponse::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<DocumentMetadataPayload>("document"), o.required<OCRPagePayload>("page")};
}

json::Value CaptureResponse::toJSON() const {
  return json::ObjectBuilder().set("document", document).set("page", page).build();
}

std::filesystem::path captureScreenshotURL(const SettingsPayload& settings,
                                           const ui::ScreenCaptureConfiguration& configuration) {
  // No screen-recording permission to ask for on this system: X11 lets every client read the screen.
  // The file is made here, exclusively and private, so no one else can slip a file in its place;
  // it goes away with every failure, a cancelled capture's included.
  auto file = base::tempfile::TempFile::create({}, "png");
  file.closeFd();

  const auto result = ui::runScreenCapture(ui::screencaptureArguments(settings.screenshotSound, file.path().string()),
                                           configuration);
  if (!result.status.success()) {
    std::string message;
    // The error output is another program's bytes, so invalid UTF-8 is dropped whole. Both that
    // and output of blanks alone leave the message empty and end as the cancelled text, while "
    // no display\n" is reported as "no display".
    if (base::unicode::isValidUTF8(result.errorOutput)) message = base::unicode::trimWhiteSpace(result.errorOutput);
    if (message.empty()) message = kScreenCaptureCancelledMessage;
    throw HelperError(message);
  }
  // An exit status of success does not prove that an image was written, so the file itself is
  // tested while a throw still removes it.
  if (!ui::loadsAsImage(file.path())) throw HelperError(std::string(kScreenCaptureUnreadableMessage));
  // Must stay the last step: from here on the file belongs to the caller.
  return file.keepUntilHandedOver();
}

CaptureSteps defaultCaptureSteps(CapturedPageRecognizer recognize) {
  // The configuration is a default argument, so the environment is read at each capture and not
  // when the steps are built.
  return {[](const SettingsPayload& settings) { return captureScreenshotURL(settings); },
          [](const std::filesystem::path& png) { return documentMetadata(png); }, std::move(recognize)};
}

CaptureResponse capture(const CaptureRequest& request, const CaptureSteps& steps) {
  const auto png = steps.screenshot(request.settings);
  auto document = steps.describe(png);
  auto page = steps.recognize(png, request.type.value_or("text"), request.settings);
  return {std::move(document), std::move(page)};
}

}  // namespace zyvocr
