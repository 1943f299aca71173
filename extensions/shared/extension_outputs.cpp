#include "extensions/shared/extension_outputs.h"

#include <filesystem>
#include <memory>
#include <thread>

#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/tempfile/tempfile.h"
#include "extensions/shared/extension_error.h"
#include "extensions/shared/uniform_type.h"
#include "platform/appkit/pasteboard.h"

namespace zyvocr {

namespace {

// The folder of one output: beside the source, so that the host moves the finished file within
// one file system, else in the temporary folder.
std::filesystem::path outputFolder(const std::string& sourceURL) {
  const std::filesystem::path beside = base::fs::deletingLastPathComponent(base::fs::absolutePath(sourceURL));
  try {
    return base::tempfile::TempDir::create("output", beside).keep();
  } catch (const base::fs::FileError&) {
    return base::tempfile::TempDir::create("output").keep();
  }
}

}  // namespace

void copyTextToClipboard(const std::string& text) { platform::appkit::Pasteboard::general().setString(text); }

std::string temporaryOutputURL(const std::string& sourceURL, std::string_view fileExtension) {
  const std::string name = base::fs::stemOfLastComponent(sourceURL) + "." + std::string(fileExtension);
  return (outputFolder(sourceURL) / name).string();
}

void removeTemporaryOutput(const std::string& url) {
  std::error_code ignored;
  std::filesystem::remove(url, ignored);
  std::filesystem::remove(std::filesystem::path(url).parent_path(), ignored);
}

ItemProvider textFileItemProvider(const std::string& output, const std::string& sourceURL) {
  ItemProvider provider;
  provider.setSourceURL(sourceURL);
  provider.registerFileRepresentation(
      std::string(kPlainTextType), [output, sourceURL](const ItemProvider::FileCompletion& completion) {
        std::string url;
        try {
          url = temporaryOutputURL(sourceURL, "txt");
          base::fs::writeFileAtomically(url, output);
        } catch (const std::exception&) {
          if (!url.empty()) removeTemporaryOutput(url);
          completion(std::nullopt, false, std::current_exception());
          return std::shared_ptr<Progress>();
        }
        completion(url, false, nullptr);
        return std::shared_ptr<Progress>();
      });
  return provider;
}

ItemProvider searchablePDFItemProvider(const std::string& sourceURL, const ZyvOCRDocument& document,
                                       std::vector<std::vector<OcrObservation>> observations,
                                       const ZyvOCRActionExtensionSettings& settings) {
  const std::int64_t pageCount = document.pageCount();
  auto pages = std::make_shared<const std::vector<std::vector<OcrObservation>>>(std::move(observations));
  ItemProvider provider;
  provider.setSourceURL(sourceURL);
  provider.registerFileRepresentation(
      std::string(kPdfType), [sourceURL, pages, settings, pageCount](ItemProvider::FileCompletion completion) {
        auto progress = std::make_shared<Progress>(pageCount);
        std::thread([sourceURL, pages, settings, progress, completion = std::move(completion)] {
          if (progress->isCancelled()) {
            completion(std::nullopt, false, std::make_exception_ptr(CancellationError()));
            return;
          }
          std::string url;
          try {
            url = temporaryOutputURL(sourceURL, "pdf");
            const ZyvOCRDocument source(sourceURL);
            source.exportSearchablePDF(url, *pages, settings, progress.get());
            if (progress->isCancelled()) throw CancellationError();
          } catch (const std::exception&) {
            if (!url.empty()) removeTemporaryOutput(url);
            completion(std::nullopt, false, std::current_exception());
            return;
          }
          completion(url, false, nullptr);
        }).detach();
        return progress;
      });
  return provider;
}

}  // namespace zyvocr
