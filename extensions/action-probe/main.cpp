// zyv-action-probe: what the file actions' shared core makes of some files, as JSON lines.
//   intake FILE...     each file loaded as an attachment, in natural order: kind and types
//   recognize FILE...  each PDF or image recognised with the shared settings: observations and
//                      page texts (progress on standard error)
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "extensions/shared/document_recognition.h"
#include "extensions/shared/extension_settings.h"
#include "extensions/shared/file_intake.h"

namespace {

namespace json = zyvocr::base::json;
using namespace zyvocr;

// The encoded text is passed through "%s" so that a percent sign in a path or recognised text is
// never taken as a format.
void printLine(const json::Value& value) { std::printf("%s\n", json::encode(value).c_str()); }

// The files as attachments, loaded and put in natural order.
std::vector<std::string> intake(const std::vector<std::string>& files) {
  // The whole list is loaded and sorted before either command prints anything, so a file that
  // throws while loading ends the run with no output lines at all.
  std::vector<std::string> urls;
  for (const auto& file : files) urls.push_back(loadZyvOCRFileURL(ItemProvider::forFile(file)));
  return zyvNaturallySortedURLs(urls);
}

int intakeCommand(const std::vector<std::string>& files) {
  for (const auto& url : intake(files)) {
    const auto type = zyvContentType(url);
    printLine(json::ObjectBuilder()
                  .set("path", url)
                  .set("displayName", zyvDisplayName(url))
                  .set("registeredTypes", ItemProvider::forFile(url).registeredTypeIdentifiers())
                  .set("contentType", type ? std::optional<std::string>(type->identifier()) : std::nullopt)
                  .set("isPDF", zyvIsPDF(url))
                  .set("isPlainText", zyvIsPlainText(url))
                  .build());
  }
  return 0;
}

int recognizeCommand(const std::vector<std::string>& files) {
  // Loaded once, so all files are recognised, and their page texts put together, under the same
  // settings.
  const auto settings = ZyvOCRActionExtensionSettings::load();
  for (const auto& url : intake(files)) {
    // Plain text has no pages to recognise, so it is passed over before a document is opened for
    // it, but it still gets a line: each input that loads is accounted for in the output.
    if (zyvIsPlainText(url)) {
      printLine(json::ObjectBuilder().set("path", url).set("skipped", std::string("plain text")).build());
      continue;
    }
    const ZyvOCRDocument document(url);
    // The callback's page index counts from zero: the first of three pages arrives as 0 and is
    // shown as "page 1 of 3". The casts match %lld, since std::int64_t is not long long on every
    // platform.
    const auto pages = document.recognizeAllPages(settings, [&](std::int64_t page, std::int64_t count) {
      std::fprintf(stderr, "%s: page %lld of %lld\n", zyvDisplayName(url).c_str(), static_cast<long long>(page + 1),
                   static_cast<long long>(count));
    });
    // Starts as an array so that a document without pages gives an empty list under "pages".
    json::Value pageValues = json::Value::array();
    for (std::size_t p = 0; p < pages.size(); ++p) {
      pageValues.push_back(json::ObjectBuilder()
                               .set("pageIndex", static_cast<std::int64_t>(p))
                               .set("observations", pages[p])
                               .set("text", textFromObservations(pages[p], settings))
                               .build());
    }
    // Printed only once the whole document is done. A failure on a later file therefore leaves the
    // lines of earlier files on standard output and none for the failing one.
    printLine(json::ObjectBuilder().set("path", url).set("pages", pageValues).build());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // A command without files is refused as well. Status 2 marks wrong usage, 1 a failure while
  // working.
  if (arguments.size() < 2 || (arguments[0] != "intake" && arguments[0] != "recognize")) {
    std::fputs("usage: zyv-action-probe intake|recognize FILE...\n", stderr);
    return 2;
  }
  const std::vector<std::string> files(arguments.begin() + 1, arguments.end());
  try {
    return arguments[0] == "intake" ? intakeCommand(files) : recognizeCommand(files);
  } catch (const std::exception& e) {
    // The error is a JSON line too, but on standard error, so standard output carries results
    // only.
    std::fprintf(stderr, "%s\n", json::encode(json::ObjectBuilder().set("error", std::string(e.what())).build()).c_str());
    return 1;
  }
}
