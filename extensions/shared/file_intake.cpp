#include "extensions/shared/file_intake.h"

#include <algorithm>
#include <future>
#include <memory>
#include <utility>

#include "ZyvOCRHelper/protocol/input_expansion.h"
#include "base/fs/path.h"
#include "extensions/shared/extension_error.h"

namespace zyvocr {

namespace {

struct LoadOutcome {
  std::optional<std::string> url;
  std::exception_ptr error;
};

// The path as a file URL made from it would give it back: absolute, "." and ".." resolved.
std::string standardizedFilePath(const std::string& url) {
  return base::fs::standardizePath(base::fs::absolutePath(url));
}

}  // namespace

const std::vector<std::string>& zyvAcceptedTypeIdentifiers() {
  static const std::vector<std::string> types{std::string(kPdfType), std::string(kImageType),
                                              std::string(kPlainTextType), std::string(kTextType),
                                              "public.jpeg", "public.png"};
  return types;
}

std::string loadZyvOCRFileURL(const ItemProvider& provider) {
  const auto& accepted = zyvAcceptedTypeIdentifiers();
  const auto chosen = std::find_if(accepted.begin(), accepted.end(), [&provider](const std::string& type) {
    return provider.hasRepresentationConformingToTypeIdentifier(type);
  });
  if (chosen == accepted.end()) {
    throw ZyvOCRExtensionError("The selected item is not a supported image, PDF, or text file.");
  }

  // The completion alone owns the promise: a provider that drops it without calling it breaks the
  // promise instead of leaving this wait hanging.
  auto promise = std::make_shared<std::promise<LoadOutcome>>();
  auto future = promise->get_future();
  (void)provider.loadInPlaceFileRepresentation(
      *chosen, [promise = std::move(promise)](std::optional<std::string> url, bool, std::exception_ptr error) {
        try {
          promise->set_value(LoadOutcome{std::move(url), std::move(error)});
        } catch (const std::future_error&) {
          // A second completion of one load changes nothing.
        }
      });

  LoadOutcome outcome;
  try {
    outcome = future.get();
  } catch (const std::future_error&) {
    throw ZyvOCRExtensionError("Could not load the selected file.");
  }
  if (outcome.url) return std::move(*outcome.url);
  if (outcome.error) std::rethrow_exception(outcome.error);
  throw ZyvOCRExtensionError("Could not load the selected file.");
}

std::optional<UniformType> zyvContentType(const std::string& url) {
  if (const auto stored = storedTypeIdentifier(url)) return UniformType::withIdentifier(*stored);
  return UniformType::withFilenameExtension(base::fs::pathExtension(standardizedFilePath(url)));
}

bool zyvIsPDF(const std::string& url) {
  if (base::fs::pathExtensionLowercased(url) == "pdf") return true;
  const auto type = zyvContentType(url);
  return type && type->conformsTo(kPdfType);
}

bool zyvIsPlainText(const std::string& url) {
  // A file named as a PDF or an image, or whose bytes are one, is read as one: text in a file
  // named "hello.pdf" is a broken PDF, never text to copy, and a PDF named ".txt" is a PDF.
  const auto pdfOrImage = [](const std::optional<UniformType>& type) {
    return type && (type->conformsTo(kPdfType) || type->conformsTo(kImageType));
  };
  if (pdfOrImage(UniformType::withFilenameExtension(base::fs::pathExtension(standardizedFilePath(url))))) return false;
  const auto type = zyvContentType(url);
  if (pdfOrImage(type)) return false;
  const std::string extension = base::fs::pathExtensionLowercased(url);
  return extension == "txt" || extension == "text" || (type && type->conformsTo(kPlainTextType));
}

std::string zyvDisplayName(const std::string& url) {
  const std::size_t slash = url.rfind('/');
  const std::string last = slash == std::string::npos ? url : url.substr(slash + 1);
  return last.empty() ? url : last;
}

std::vector<std::string> zyvNaturallySortedURLs(const std::vector<std::string>& urls) {
  std::vector<std::pair<std::string, std::string>> records;  // (standardised path, URL)
  records.reserve(urls.size());
  for (const auto& url : urls) records.emplace_back(standardizedFilePath(url), url);
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return naturalFileOrderLess(a.first, b.first); });
  std::vector<std::string> sorted;
  sorted.reserve(records.size());
  for (auto& record : records) sorted.push_back(std::move(record.second));
  return sorted;
}

}  // namespace zyvocr
