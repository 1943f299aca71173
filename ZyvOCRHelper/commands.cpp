/*
 * Looks up a command word in a fixed table and runs its handler. Most handlers read one JSON
 * request, pass it to the function that does the work and write the result as a JSON line; a few
 * need no request. Errors are not caught here: they pass through to the program's main function,
 * which writes the error line and ends with status 1. Pending files are handed over only after a
 * handler has returned normally.
 */
#include "ZyvOCRHelper/commands.h"

#include <filesystem>
#include <functional>
#include <map>

#include "ZyvOCRHelper/export/export_command.h"
#include "ZyvOCRHelper/protocol/capture.h"
#include "ZyvOCRHelper/protocol/choose_files.h"
#include "ZyvOCRHelper/protocol/compose_email.h"
#include "ZyvOCRHelper/protocol/export_records.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/import_device.h"
#include "ZyvOCRHelper/protocol/languages.h"
#include "ZyvOCRHelper/protocol/metadata_command.h"
#include "ZyvOCRHelper/protocol/metadata_records.h"
#include "ZyvOCRHelper/protocol/ocr_records.h"
#include "ZyvOCRHelper/protocol/protocol_channel.h"
#include "ZyvOCRHelper/protocol/render_command.h"
#include "ZyvOCRHelper/recognition/ocr_command.h"
#include "ZyvOCRHelper/recognition/page_ocr.h"
#include "ZyvOCRHelper/recognition/page_session.h"
#include "base/tempfile/pending_files.h"

namespace zyvocr {

namespace {

using Handler = std::function<void()>;

// The table is built on the first call and kept. Its handlers capture nothing, so no state passes
// from one command to the next through it.
const std::map<std::string, Handler>& commandTable() {
  static const std::map<std::string, Handler> table{
      {"languages", [] { writeJSONLine(languages()); }},
      {"file-types", [] { writeJSONLine(fileTypesResponse()); }},
      {"metadata", [] {
         // The request is released before the answer is written: a long path list would otherwise
         // be held twice.
         const MetadataAnswer answer = metadataAnswer(readJSON<MetadataRequest>());
         writeMetadataAnswerLine(answer);
       }},
      {"render", [] { writeJSONLine(render(readJSON<RenderRequest>(), uprightRenderRotation)); }},
      {"page-session", [] { ZyvOCRPageSession().run(); }},
      {"ocr", [] { writeJSONLine(ocr(readJSON<OCRRequest>())); }},
      {"capture", [] {
         // The captured PNG is recognised as image page 0 with no extra rotation.
         const auto recognize = [](const std::filesystem::path& png, const std::string& type,
                                   const SettingsPayload& settings) {
           return ocrPage(png.string(), std::string("image"), 0, type, 0, settings, nullptr);
         };
         writeJSONLine(capture(readJSON<CaptureRequest>(), defaultCaptureSteps(recognize)));
       }},
      {"import-device", [] {
         // No request is read for this command. The controller lives until the answer has been
         // written.
         ContinuityImportController controller(scannerImportPresenter());
         writeJSONLine(importDevice(controller));
       }},
      {"choose-files", [] { writeJSONLine(chooseFiles(readJSON<ChooseFilesRequest>())); }},
      {"compose-email", [] { writeJSONLine(composeEmail(readJSON<ComposeEmailRequest>())); }},
      {"export", [] { writeJSONLine(exportDocuments(readJSON<ExportRequest>())); }},
  };
  return table;
}

}  // namespace

void runHelperCommand(const std::string& command) {
  // The word must match exactly, including letter case.
  const auto it = commandTable().find(command);
  // Thrown before any handler runs, so no request has been read and no answer written.
  if (it == commandTable().end()) throw HelperError("Unsupported helper command: " + command);
  // An exception from the handler leaves the function here, so the hand-over below is skipped.
  it->second();
  // The final line is written: the files it names now belong to the reader.
  base::tempfile::handOverPendingFiles();
}

}  // namespace zyvocr
