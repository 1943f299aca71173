// The general pasteboard: the desktop clipboard, set through the clipboard tool of the session:
// `wl-copy` when WAYLAND_DISPLAY is set, else `xclip -selection clipboard`, else
// `xsel --clipboard`, the first one installed. The text goes to the tool's standard input; the
// tool keeps serving the clipboard after it returns (and after we exit), as X and Wayland
// clipboards need a running owner.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zyvocr::platform::appkit {

// The clipboard could not be set; what() says why, for the user.
class PasteboardError : public std::runtime_error {
 public:
  explicit PasteboardError(const std::string& message) : std::runtime_error(message) {}
};

// The command that puts standard input on the clipboard: the first candidate `isInstalled` accepts
// (wl-copy only in a Wayland session), or nothing when none is.
std::optional<std::vector<std::string>> clipboardCommand(bool waylandSession,
                                                         const std::function<bool(std::string_view)>& isInstalled);

class Pasteboard {
 public:
  static Pasteboard& general();

  // Replaces the clipboard's contents with the text as plain UTF-8 text: one step, since setting
  // the clipboard replaces whatever it held. Throws PasteboardError when no tool is installed or
  // the tool fails; the clipboard is then left as it was.
  void setString(const std::string& text);
};

}  // namespace zyvocr::platform::appkit
