// Freedesktop desktop entries that put the file actions into file managers: the action's display
// name, its program with the selected files (`Exec=<program> %F`), and the media types of the
// files its activation rule accepts, so that the file manager offers it for those files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "extensions/shared/bundle_info.h"

namespace zyvocr::desktop {

// The media types of a type identifier and of the concrete types that conform to it (the image
// types the actions open for public.image); none for a type without one.
std::vector<std::string> mimeTypes(std::string_view typeIdentifier);

// The entry's file name: the bundle identifier and ".desktop".
std::string desktopEntryFileName(const BundleInfo& info);

// The whole entry: the media types of the activation rule's types, in rule order, each once.
std::string desktopEntry(const BundleInfo& info);

}  // namespace zyvocr::desktop
