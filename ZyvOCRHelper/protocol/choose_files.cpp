/*
 * Translates a file-choosing request into an open panel, shows it, and returns the chosen paths as
 * strings. The request's optional fields stay unset through decoding and get their defaults only
 * when openPanelFor() builds the panel.
 */
#include "ZyvOCRHelper/protocol/choose_files.h"

#include "ZyvOCRHelper/protocol/languages.h"

namespace zyvocr {

namespace json = base::json;
namespace appkit = platform::appkit;

ChooseFilesRequest ChooseFilesRequest::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.optional<std::string>("title"), o.optional<bool>("allowsDirectories"),
          o.optional<bool>("allowsMultipleSelection")};
}

json::Value ChooseFilesRequest::toJSON() const {
  return json::ObjectBuilder()
      .set("title", title)
      .set("allowsDirectories", allowsDirectories)
      .set("allowsMultipleSelection", allowsMultipleSelection)
      .build();
}

ChooseFilesResponse ChooseFilesResponse::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::vector<std::string>>("paths")};
}

json::Value ChooseFilesResponse::toJSON() const { return json::ObjectBuilder().set("paths", paths).build(); }

appkit::OpenPanel openPanelFor(const ChooseFilesRequest& request) {
  appkit::OpenPanel panel;
  panel.title = request.title.value_or("Choose files");
  panel.canChooseFiles = true;
  panel.canChooseDirectories = request.allowsDirectories.value_or(true);
  panel.allowsMultipleSelection = request.allowsMultipleSelection.value_or(true);
  panel.allowedFileExtensions.emplace_back("pdf");
  // PDF is already in front, so a "pdf" among the image extensions is skipped to keep it from
  // being listed twice: png, pdf, jpg gives pdf, png, jpg.
  for (const auto& extension : imageExtensions()) {
    if (extension != "pdf") panel.allowedFileExtensions.push_back(extension);
  }
  return panel;
}

ChooseFilesResponse chooseFiles(const ChooseFilesRequest& request, const appkit::FileChooserConfiguration& configuration) {
  auto result = appkit::runModal(openPanelFor(request), configuration);
  // Every response other than ok gives an empty list, whatever paths the result carries; errors
  // thrown by runModal pass through to the caller.
  if (result.response != appkit::ModalResponse::ok) return {};
  return {std::move(result.paths)};
}

}  // namespace zyvocr
