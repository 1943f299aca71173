// The open panel: a modal file chooser run as `zenity --file-selection` (ZYV_FILE_CHOOSER names a
// program that takes the same arguments). zenity shows either files or folders, never both, so a
// panel that allows both offers files. Several chosen paths come back one per line.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyvocr::platform::appkit {

struct OpenPanel {
  std::string title;
  bool canChooseFiles = true;
  bool canChooseDirectories = false;
  bool allowsMultipleSelection = false;
  // File-name extensions (lower case, without the dot) the panel offers; empty offers every file.
  std::vector<std::string> allowedFileExtensions;
};

enum class ModalResponse { ok, cancel };

struct OpenPanelResult {
  ModalResponse response = ModalResponse::cancel;
  std::vector<std::string> paths;  // in the chooser's order; empty unless ok
};

// The chooser could not be shown or failed; what() says why.
class OpenPanelError : public std::runtime_error {
 public:
  explicit OpenPanelError(const std::string& message) : std::runtime_error(message) {}
};

struct FileChooserConfiguration {
  std::string program = "zenity";
  // From ZYV_FILE_CHOOSER (when not empty).
  static FileChooserConfiguration fromEnvironment();
};

// zenity's arguments for the panel (without the program name).
std::vector<std::string> fileChooserArguments(const OpenPanel& panel);

// Shows the panel and waits for the user. Cancel (or closing the chooser) answers cancel with no
// paths; a chooser that cannot be started or fails throws OpenPanelError.
OpenPanelResult runModal(const OpenPanel& panel, const FileChooserConfiguration& configuration);

}  // namespace zyvocr::platform::appkit
