#include "ZyvOCRHelper/export/source_pdf.h"

#include <algorithm>
#include <exception>
#include <string>

#include "ZyvOCRHelper/protocol/helper_error.h"

namespace zyvocr {

// A second reader of the objects would hold every page's objects again.
SourcePdf::Readers SourcePdf::openReaders(const std::filesystem::path& path,
                                          std::shared_ptr<const std::vector<QPDFObjGen>> pages) {
  auto objects = pages ? platform::pdfkit::EditableDocument::openAtPages(path, pages)
                       : platform::pdfkit::EditableDocument::open(path);
  auto document = platform::pdfkit::Document::open(path, objects.sharedReader(), std::move(pages));
  if (document.numberOfPages() != objects.numberOfPages()) {
    throw platform::pdfkit::OpenError(platform::pdfkit::OpenError::Kind::invalidFormat,
                                      "The PDF's page tree reads differently in its two readers.");
  }
  return {std::move(document), std::move(objects)};
}

namespace {

// The objects' reader keeps every object it has parsed until it closes: each page's dictionary,
// content, resources and images once asked about, and every page dictionary when it reads the page
// tree. Pages are read through fresh readers once the walk has moved this far, at least 64 pages
// and at most eight fresh readers a document, so a long walk holds the objects of a few pages and
// opens the file a bounded number of times.
constexpr std::int64_t kMinimumPagesPerReaders = 64;
std::int64_t pagesPerReaders(std::int64_t pageCount) {
  return std::max<std::int64_t>(kMinimumPagesPerReaders, pageCount / 8);
}

}  // namespace

SourcePdf::SourcePdf(SourceFile file, Readers readers)
    : file_(std::move(file)), pageCount_(readers.objects.numberOfPages()), readers_(std::move(readers)) {}

SourcePdf SourcePdf::open(const std::filesystem::path& path) { return open(SourceFile::open(path)); }

SourcePdf SourcePdf::open(const SourceFile& file) {
  // Opened once: both readers, and every fresh pair, read this very file through its descriptor,
  // so a file renamed over the path meanwhile is never mixed in.
  file.requireUnchanged();
  SourcePdf source(file, openReaders(file.openedFile()));
  // What the readers counted is the file as it was opened.
  file.requireUnchanged();
  source.pageObjects_ = source.readers_->objects.pageObjects();
  // A document long enough for fresh readers starts with one: the reader that read the page tree
  // holds every page's dictionary.
  if (source.pageObjects_ && source.pageCount_ > kMinimumPagesPerReaders) source.freshReaders(0);
  return source;
}

void SourcePdf::readersFor(std::int64_t index) const {
  const std::int64_t distance = index > readersStart_ ? index - readersStart_ : readersStart_ - index;
  if (readers_ && distance < pagesPerReaders(pageCount_)) return;
  freshReaders(index);
}

void SourcePdf::freshReaders(std::int64_t index) const {
  readersStart_ = index;
  // The current readers go before the fresh ones are read, so that the objects of both are never
  // held at once.
  readers_.reset();
  try {
    Readers fresh = openReaders(openedFile(), pageObjects_);
    if (fresh.objects.numberOfPages() == pageCount_) readers_ = std::move(fresh);
  } catch (const std::exception&) {
  }
  // The file changed in place since it was opened: its pages are no longer the ones counted.
  if (!readers_) throw HelperError("PDF file invalid: " + path().string() + ".");
}

std::optional<SourcePdf::Page> SourcePdf::page(std::int64_t index) const {
  if (index < 0 || index >= pageCount_) return std::nullopt;
  requireUnchanged();
  readersFor(index);
  auto page = readers_->document.page(index + 1);
  auto objects = readers_->objects.page(index);
  requireUnchanged();
  if (!page || !objects) return std::nullopt;
  return Page{index, std::move(*page), std::move(*objects), readers_->objects};
}

const platform::pdfkit::EditableDocument& SourcePdf::objects() const {
  if (!readers_) readersFor(readersStart_);
  return readers_->objects;
}

bool catalogHoldsAnyOf(const SourcePdf::Page& page, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (page.document.catalogHasKey(key)) return true;
  }
  return false;
}

std::string sourcePageString(const platform::pdfkit::Page& page) {
  std::string text = page.string().value_or("");
  // U+0002 is one byte in UTF-8; U+FFFE and U+FFFF are EF BF BE and EF BF BF.
  std::string cleaned;
  cleaned.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x02') continue;
    if (text.compare(i, 3, "\xEF\xBF\xBE") == 0 || text.compare(i, 3, "\xEF\xBF\xBF") == 0) {
      i += 2;
      continue;
    }
    cleaned.push_back(text[i]);
  }
  return cleaned;
}

}  // namespace zyvocr
