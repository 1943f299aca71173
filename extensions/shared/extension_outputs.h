// What the file actions hand back: recognised text on the clipboard, and attachments whose file,
// a text file or a searchable PDF, is made only when the host loads it, each time in a new private
// folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "extensions/shared/document_recognition.h"
#include "extensions/shared/extension_settings.h"
#include "extensions/shared/item_provider.h"

namespace zyvocr {

// Replaces the clipboard's contents with the text. Throws platform::appkit::PasteboardError when
// the clipboard cannot be set.
void copyTextToClipboard(const std::string& text);

// A new file path for an output of `sourceURL`: the source's name without its extension, a dot and
// `fileExtension`, in a new private, hidden staging folder (mode 0700, named
// ".zyvocr-action-<pid>-XXXXXX") made beside the source, or in the temporary folder when the
// source's folder cannot take it. Stale staging folders in that folder are removed first
// (removeStaleStagingFolders). Creates the folder, not the file. Throws base::fs::FileError when
// no folder can be made.
std::string temporaryOutputURL(const std::string& sourceURL, std::string_view fileExtension);

// Removes the staging folders that a killed run of an action left in `folder`: ours by name and
// owner, unchanged since before this run started, and held by no live run. Never fails.
void removeStaleStagingFolders(const std::filesystem::path& folder);

// Removes an output made by temporaryOutputURL, when it is still there, and then its folder when
// that is empty. Never fails.
void removeTemporaryOutput(const std::string& url);

// An attachment offering a plain-text file holding `output` (UTF-8), named after the source with
// the extension "txt", written atomically on each load (a failed write leaves no folder behind).
ItemProvider textFileItemProvider(const std::string& output, const std::string& sourceURL);

// An attachment offering the searchable PDF of the source, named after it with the extension
// "pdf". Each load returns at once with a progress object counting the pages and writes the PDF on
// a thread of its own, from the very file `document` recognised (ZyvOCRDocument::sameFile), not
// from whatever the source's path names by then; cancelling the progress stops the export, and any
// failure removes the partial file and its folder and hands the error to the completion.
ItemProvider searchablePDFItemProvider(const std::string& sourceURL, const ZyvOCRDocument& document,
                                       std::vector<std::vector<OcrObservation>> observations,
                                       const ZyvOCRActionExtensionSettings& settings);

}  // namespace zyvocr
