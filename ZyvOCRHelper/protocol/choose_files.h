// The "choose-files" command: the open panel for PDFs, images and folders; the chosen paths are
// handed back unexamined (the "metadata" command expands and measures them).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "platform/appkit/open_panel.h"

namespace zyvocr {

struct ChooseFilesRequest {
  std::optional<std::string> title;               // absent: "Choose files"
  std::optional<bool> allowsDirectories;          // absent: true
  std::optional<bool> allowsMultipleSelection;    // absent: true

  static ChooseFilesRequest fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

struct ChooseFilesResponse {
  std::vector<std::string> paths;  // empty when the user cancels

  static ChooseFilesResponse fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

// The panel a request asks for: its title, files always, folders and several items unless turned
// off, and the PDF type followed by the image types.
platform::appkit::OpenPanel openPanelFor(const ChooseFilesRequest& request);

// Shows the panel; a cancel is an empty answer. Throws platform::appkit::OpenPanelError when no
// chooser can be shown, so a broken desktop is never mistaken for a cancel.
ChooseFilesResponse chooseFiles(const ChooseFilesRequest& request,
                                const platform::appkit::FileChooserConfiguration& configuration =
                                    platform::appkit::FileChooserConfiguration::fromEnvironment());

}  // namespace zyvocr
