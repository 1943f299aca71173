// The files that put the file actions into file managers as actions on selected files, never as
// applications that open a file type: a Nautilus script, a Dolphin service menu and a Thunar custom
// action per action, each running `<program>` with the selected files. A plain desktop entry names
// the program for the desktop (notifications point at it); it lists no media types, is never shown
// in menus and so never becomes the default opener of anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "extensions/shared/bundle_info.h"

namespace zyvocr::desktop {

// The media types of a type identifier and of the concrete types that conform to it (the image
// types the actions open for public.image); none for a type without one.
std::vector<std::string> mimeTypes(std::string_view typeIdentifier);

// The media types of the activation rule's types, in rule order, each once.
std::vector<std::string> actionMimeTypes(const BundleInfo& info);

// File-name patterns ("*.pdf", "*.PDF", ...) of the activation rule's types, each once.
std::vector<std::string> actionFilePatterns(const BundleInfo& info);

// The desktop entry's file name: the bundle identifier and ".desktop" (also the service menu's).
std::string desktopEntryFileName(const BundleInfo& info);

// The plain desktop entry (share/applications): hidden, no media types.
std::string desktopEntry(const BundleInfo& info);

// The Dolphin service menu (share/kio/servicemenus): the action in the context menu of the files
// of its media types; an action for one file is offered for one file only.
std::string dolphinServiceMenu(const BundleInfo& info);

// The Nautilus script (share/nautilus/scripts, named after the display name): Nautilus passes the
// selected files as its arguments.
std::string nautilusScript(const BundleInfo& info);

// The Thunar custom action, one <action> element of ~/.config/Thunar/uca.xml.
std::string thunarAction(const BundleInfo& info);

}  // namespace zyvocr::desktop
