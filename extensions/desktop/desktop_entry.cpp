/*
 * Turns an action's bundle information into the texts that file managers read; nothing here
 * touches the disk. One table of concrete types drives the media types and the file patterns: each
 * type in the activation rule is matched against the table by conformance, and the hits are
 * gathered without repeats, in rule order and then table order. The Dolphin menu takes the media
 * types, the Thunar action the patterns, while the plain entry and the Nautilus script use no
 * types.
 */
#include "extensions/desktop/desktop_entry.h"

#include <algorithm>
#include <array>

#include "base/unicode/case.h"
#include "extensions/shared/markup.h"
#include "extensions/shared/uniform_type.h"

namespace zyvocr::desktop {

namespace {

// Concrete type identifiers, their media types and file-name extensions.
struct ConcreteType {
  std::string_view identifier;
  std::string_view mediaType;
  // An empty string marks an unused second slot; actionFilePatterns skips it, as it would
  // otherwise yield the pattern "*.".
  std::array<std::string_view, 2> extensions;
};

// Row order is visible in the output, because media types and patterns are listed in this order.
// The count must match the rows: a larger one would add blank entries. The last row repeats the
// media type and extensions of plain text, which addOnce folds together when both match.
constexpr std::array<ConcreteType, 12> kConcreteTypes{{
    {"com.adobe.pdf", "application/pdf", {"pdf", ""}},
    {"public.plain-text", "text/plain", {"txt", "text"}},
    {"public.png", "image/png", {"png", ""}},
    {"public.jpeg", "image/jpeg", {"jpg", "jpeg"}},
    {"com.compuserve.gif", "image/gif", {"gif", ""}},
    {"com.microsoft.bmp", "image/bmp", {"bmp", ""}},
    {"public.tiff", "image/tiff", {"tif", "tiff"}},
    {"org.webmproject.webp", "image/webp", {"webp", ""}},
    {"public.jpeg-2000", "image/jp2", {"jp2", ""}},
    {"public.heic", "image/heic", {"heic", ""}},
    {"public.heif", "image/heif", {"heif", ""}},
    {"public.text", "text/plain", {"txt", "text"}},
}};

// A linear search keeps the order of first appearance, which a set would lose.
void addOnce(std::vector<std::string>& list, std::string value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

// The separator also follows the last item: "a" and "b" with ";" give "a;b;", the list form
// desktop files use. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (const auto& item : items) text += item + std::string(separator);
  return text;
}

// The question is whether plain text conforms to a type of the rule, not the reverse, so a rule
// naming a broader type that covers plain text counts as well.
bool acceptsPlainText(const BundleInfo& info) {
  const auto& types = info.activationRule.typeIdentifiers;
  return std::any_of(types.begin(), types.end(),
                     [](const std::string& type) { return typeConformsTo(kPlainTextType, type); });
}

}  // namespace

std::vector<std::string> mimeTypes(std::string_view typeIdentifier) {
  std::vector<std::string> types;
  for (const auto& type : kConcreteTypes) {
    // The table's type comes first and the requested one second: "public.image" collects every
    // image row, while "public.jpeg-2000" gives only "image/jp2". A type that no row conforms to
    // returns an empty list.
    if (typeConformsTo(type.identifier, typeIdentifier)) addOnce(types, std::string(type.mediaType));
  }
  return types;
}

std::vector<std::string> actionMimeTypes(const BundleInfo& info) {
  std::vector<std::string> types;
  for (const auto& identifier : info.activationRule.typeIdentifiers) {
    for (auto& type : mimeTypes(identifier)) addOnce(types, std::move(type));
  }
  return types;
}

std::vector<std::string> actionFilePatterns(const BundleInfo& info) {
  std::vector<std::string> patterns;
  for (const auto& identifier : info.activationRule.typeIdentifiers) {
    for (const auto& type : kConcreteTypes) {
      if (!typeConformsTo(type.identifier, identifier)) continue;
      for (const auto extension : type.extensions) {
        if (extension.empty()) continue;
        addOnce(patterns, "*." + std::string(extension));
        // Both spellings are listed, as "*.pdf" and "*.PDF"; a mixed one such as "*.Pdf" is not.
        addOnce(patterns, "*." + base::unicode::toUpper(extension));
      }
    }
  }
  return patterns;
}

std::string desktopEntryFileName(const BundleInfo& info) { return info.bundleIdentifier + ".desktop"; }

std::string desktopEntry(const BundleInfo& info) {
  // %F stands for the whole selection as separate arguments, so one run of the program receives
  // all the files.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.4\n"
         "Name=" + info.bundleDisplayName + "\n"
         "Exec=" + info.bundleExecutable + " %F\n"
         "NoDisplay=true\n"
         "Terminal=false\n";
}

std::string dolphinServiceMenu(const BundleInfo& info) {
  // Only a rule for exactly one file adds the limit line; otherwise the key is left out entirely.
  // The name in "Actions=run;" must stay equal to the one in the "[Desktop Action run]" group, or
  // the menu item has no definition.
  const bool oneFile = info.activationRule.quantifier == ActivationRule::Quantifier::exactlyOne;
  return "[Desktop Entry]\n"
         "Type=Service\n"
         "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
         "MimeType=" + joined(actionMimeTypes(info), ";") + "\n" +
         (oneFile ? "X-KDE-MaxNumberOfUrls=1\n" : "") +
         "Actions=run;\n"
         "\n"
         "[Desktop Action run]\n"
         "Name=" + info.bundleDisplayName + "\n"
         "Exec=" + info.bundleExecutable + " %F\n";
}

std::string nautilusScript(const BundleInfo& info) {
  // The quoted "$@" keeps file names with spaces whole, and exec replaces the shell, so the
  // program's exit status is the script's.
  return "#!/bin/sh\n"
         "# " + info.bundleDisplayName + ": Nautilus passes the selected files as the arguments.\n"
         "exec " + info.bundleExecutable + " \"$@\"\n";
}

std::string thunarAction(const BundleInfo& info) {
  // Every inserted value is escaped because this is XML: a bare "&" in a display name would make
  // the element malformed.
  std::string action = "<action>\n"
                       "\t<icon></icon>\n"
                       "\t<name>" + markupEscaped(info.bundleDisplayName) + "</name>\n"
                       "\t<unique-id>" + markupEscaped(info.bundleIdentifier) + "</unique-id>\n"
                       "\t<command>" + markupEscaped(info.bundleExecutable) + " %F</command>\n"
                       "\t<description>" + markupEscaped(info.activationRule.selectionDescription) + "</description>\n"
                       "\t<patterns>" + markupEscaped(joined(actionFilePatterns(info), ";")) + "</patterns>\n"
                       "\t<image-files/>\n"
                       "\t<other-files/>\n";
  // Added before the closing tag, and only for actions that take plain text.
  if (acceptsPlainText(info)) action += "\t<text-files/>\n";
  return action + "</action>\n";
}

}  // namespace zyvocr::desktop
