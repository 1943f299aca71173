#include "extensions/desktop/desktop_entry.h"

#include <algorithm>
#include <array>
#include <utility>

#include "extensions/shared/uniform_type.h"

namespace zyvocr::desktop {

namespace {

// Type identifiers and their media types, concrete types only.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kMediaTypes{{
    {"com.adobe.pdf", "application/pdf"},
    {"public.plain-text", "text/plain"},
    {"public.png", "image/png"},
    {"public.jpeg", "image/jpeg"},
    {"com.compuserve.gif", "image/gif"},
    {"com.microsoft.bmp", "image/bmp"},
    {"public.tiff", "image/tiff"},
    {"org.webmproject.webp", "image/webp"},
    {"public.jpeg-2000", "image/jp2"},
    {"public.heic", "image/heic"},
    {"public.heif", "image/heif"},
    {"public.text", "text/plain"},
}};

}  // namespace

std::vector<std::string> mimeTypes(std::string_view typeIdentifier) {
  std::vector<std::string> types;
  for (const auto& [identifier, mediaType] : kMediaTypes) {
    if (!typeConformsTo(identifier, typeIdentifier)) continue;
    if (std::find(types.begin(), types.end(), mediaType) == types.end()) types.emplace_back(mediaType);
  }
  return types;
}

std::string desktopEntryFileName(const BundleInfo& info) { return info.bundleIdentifier + ".desktop"; }

std::string desktopEntry(const BundleInfo& info) {
  std::vector<std::string> types;
  for (const auto& identifier : info.activationRule.typeIdentifiers) {
    for (auto& type : mimeTypes(identifier)) {
      if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(std::move(type));
    }
  }
  std::string mimeTypeList;
  for (const auto& type : types) mimeTypeList += type + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.4\n"
         "Name=" + info.bundleDisplayName + "\n"
         "Exec=" + info.bundleExecutable + " %F\n"
         "MimeType=" + mimeTypeList + "\n"
         "NoDisplay=true\n"
         "Terminal=false\n";
}

}  // namespace zyvocr::desktop
