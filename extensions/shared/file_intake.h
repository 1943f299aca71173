// Intake of the selected items: each attachment loaded as a local file, the files' kinds (PDF,
// plain text, else image), the name shown in log lines, and the natural order the files are
// processed in. The files are never copied, moved or renamed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "extensions/shared/item_provider.h"
#include "extensions/shared/uniform_type.h"

namespace zyvocr {

// The type identifiers an attachment is loaded as, in the order they are tried.
const std::vector<std::string>& zyvAcceptedTypeIdentifiers();

// The attachment as a local file path, through the first accepted type it offers. Waits for the
// provider, whose completion may come on any thread. Throws ZyvOCRExtensionError ("The selected
// item is not a supported image, PDF, or text file." when no accepted type is offered, "Could not
// load the selected file." when the load gives neither a file nor an error), or the provider's own
// error unchanged. A file given together with an error wins.
std::string loadZyvOCRFileURL(const ItemProvider& provider);

// The file's type: its stored type (sniffed content), or, when the file cannot be read, the type
// its extension declares; nothing when neither is known.
std::optional<UniformType> zyvContentType(const std::string& url);

// By the lower-cased extension ("pdf") without touching the file, else by the content type.
bool zyvIsPDF(const std::string& url);
// Text only when neither the name nor the content says PDF or image, and then by the lower-cased
// extension ("txt", "text") or the content type: a text file named "a.pdf" is a broken PDF.
bool zyvIsPlainText(const std::string& url);

// The last path component, or the whole path when that is empty ("/a/" shows as "/a/").
std::string zyvDisplayName(const std::string& url);

// The same URLs (unchanged) ordered by their standardised paths: folder, then stem, then
// extension in the Finder's order (digit runs as numbers), then the literal path; stable.
std::vector<std::string> zyvNaturallySortedURLs(const std::vector<std::string>& urls);

}  // namespace zyvocr
