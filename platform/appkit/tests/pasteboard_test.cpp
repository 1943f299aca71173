// Guards the choice of clipboard tool: Wayland's only in a Wayland session, then xclip, then xsel,
// whichever is installed. Setting the clipboard for real is covered by the copy-text action's
// end-to-end tests on an X display.
#include "platform/appkit/pasteboard.h"

#include <set>

#include <gtest/gtest.h>

namespace zyvocr::platform::appkit {
namespace {

TEST(Pasteboard, ClipboardToolOfTheSession) {
  using Command = std::optional<std::vector<std::string>>;
  const Command wlCopy = std::vector<std::string>{"wl-copy", "--type", "text/plain;charset=utf-8"};
  const Command xclip = std::vector<std::string>{"xclip", "-selection", "clipboard", "-in"};
  const Command xsel = std::vector<std::string>{"xsel", "--clipboard", "--input"};
  struct Case {
    bool wayland;
    std::set<std::string> installed;
    Command expected;
  };
  const Case cases[] = {
      {true, {"wl-copy", "xclip", "xsel"}, wlCopy},
      {true, {"xclip"}, xclip},  // XWayland
      {false, {"wl-copy", "xclip", "xsel"}, xclip},
      {false, {"wl-copy", "xsel"}, xsel},
      {false, {"wl-copy"}, std::nullopt},
      {true, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto command =
        clipboardCommand(c.wayland, [&](std::string_view name) { return c.installed.count(std::string(name)) > 0; });
    EXPECT_EQ(command, c.expected) << c.wayland << " " << c.installed.size();
  }
}

}  // namespace
}  // namespace zyvocr::platform::appkit
