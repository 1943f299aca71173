#include "platform/pdfkit/document.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "base/fs/file_error.h"
#include "base/fs/system_path.h"
#include "base/numeric/numeric.h"
#include "pdfium/pdfium.h"
#include "pdfium/scan_resolution.h"
#include "platform/pdfkit/page_boxes.h"

namespace zyvocr::platform::pdfkit {

using quorrel::pdfium::Library;
using quorrel::pdfium::PdfiumError;

namespace {

Library lockPdfium() {
  try {
    return Library::try_init();
  } catch (const PdfiumError& e) {
    throw OpenError(OpenError::Kind::engineUnavailable, e.what());
  }
}

// PDFium hands boxes out as 32-bit floats; each number is taken as the decimal it was written as
// (470.88, not 470.8800048828125).
base::Rect rectOf(const quorrel::pdfium::PageRect& r) {
  using base::numeric::shortestDecimalDouble;
  const double left = shortestDecimalDouble(r.left);
  const double bottom = shortestDecimalDouble(r.bottom);
  return {left, bottom, shortestDecimalDouble(r.right) - left, shortestDecimalDouble(r.top) - bottom};
}

}  // namespace

namespace {

// One PDFium object, released under the PDFium lock. Only a holder that holds an object takes the
// lock, so one emptied by a failure (under the lock) does not wait for itself.
template <class T>
struct ReleasedUnderLock {
  std::optional<T> value;
  ReleasedUnderLock() = default;
  ReleasedUnderLock(const ReleasedUnderLock&) = delete;
  ReleasedUnderLock& operator=(const ReleasedUnderLock&) = delete;
  ~ReleasedUnderLock() {
    if (!value) return;
    try {
      Library lock = Library::try_init();
      value.reset();
    } catch (...) {
      // PDFium was loaded when the object was made, so the lock cannot fail here.
    }
  }
};

}  // namespace

// A load of the file whose pages are flattened for printing (Page::draw), shared by the pages of
// one load that draw their printable annotations, as a private load for each such page read the
// file's cross-reference and walked its page tree again for every page. Flattening changes a page
// in it for good, so a page is flattened in it once: a page asked again gets a fresh one.
struct PrintingLoad {
  ReleasedUnderLock<quorrel::pdfium::Document> document;
  std::set<int> flattened;
};

// One load of the file by PDFium. PDFium keeps every object it has parsed, stream data included,
// until the document closes, so a long walk through the pages reads them through a fresh load now
// and then (DocumentSource); pages keep the load they came from.
struct DocumentState {
  // The file the document was opened from, open for as long as any load of it lives (it goes
  // last): readers of the document's objects reopen it by its descriptor's name.
  std::shared_ptr<const base::fs::UniqueFd> file;
  ReleasedUnderLock<quorrel::pdfium::Document> document;
  // Made at the first page drawn with its printable annotations; read and replaced under the
  // PDFium lock. A page drawn from it holds it too.
  std::shared_ptr<PrintingLoad> printing;
};

struct DocumentSource {
  std::shared_ptr<const base::fs::UniqueFd> file;
  // The name PDFium opens the file by.
  std::string name;
  // Read under the PDFium lock, like the loads.
  std::shared_ptr<DocumentState> current;
  // What the current load had read of the file once it served its first page (the file's
  // cross-reference and trailer, and every page dictionary its walk down the page tree passed),
  // from when on it counts towards the next fresh load; nothing before that page.
  std::optional<std::uint64_t> openingBytes;
  std::unique_ptr<PageBoxReader> boxes;
};

struct PageState {
  std::shared_ptr<DocumentState> document;  // outlives the page: members go in reverse order
  ReleasedUnderLock<quorrel::pdfium::Page> page;
  base::Rect pdfiumBox;  // the box PDFium's own page view starts from
  int quarterTurns = 0;
  int index = 0;
};

base::fs::RegularFile openRegularPdfFile(const std::filesystem::path& path) {
  try {
    return base::fs::openRegularFile(path);
  } catch (const base::fs::FileError& e) {
    throw OpenError(e.isNoSuchFile() ? OpenError::Kind::fileNotFound : OpenError::Kind::invalidFormat, e.what());
  }
}

namespace {

// A load of a document serves pages until PDFium has read this much more of the file through it
// than it had read to serve its first page, or more when that took more (kLoadReadFactor times
// that): PDFium keeps what it has read (a scan's images, every page dictionary it walked past)
// until the load closes, so this bounds what a long walk through the pages holds, while each fresh
// load, which reads the cross-reference again and walks the page tree from its root to the page
// asked for, serves enough of the file to pay for that, so a walk through all pages stays linear.
constexpr std::uint64_t kBytesPerLoad = 8u << 20;
constexpr std::uint64_t kLoadReadFactor = 4;

bool loadSpent(const DocumentSource& source) {
  if (!source.openingBytes) return false;
  const DocumentState& current = *source.current;
  const std::uint64_t read = current.document.value->bytes_read() - *source.openingBytes +
                             (current.printing ? current.printing->document.value->bytes_read() : 0);
  return read >= std::max(kBytesPerLoad, kLoadReadFactor * *source.openingBytes);
}

std::shared_ptr<DocumentState> loadDocument(const Library& lock, const DocumentSource& source) {
  auto state = std::make_shared<DocumentState>();
  state->file = source.file;
  state->document.value.emplace(lock.load_document(source.name));
  return state;
}

}  // namespace

Document Document::open(const std::filesystem::path& path) { return open(path, nullptr); }

Document Document::open(const std::filesystem::path& path, std::shared_ptr<QPDF> objects,
                        std::shared_ptr<const std::vector<QPDFObjGen>> pages) {
  // Only a regular file reaches PDFium, opened once here and read through that descriptor: a FIFO
  // or device would block the reader forever while it holds the PDFium lock.
  base::fs::RegularFile file = openRegularPdfFile(path);
  Library lock = lockPdfium();
  try {
    auto source = std::make_shared<DocumentSource>();
    // PDFium reads the file already opened and checked here, through its descriptor's name.
    source->name = base::fs::descriptorPath(file.fd.get());
    source->file = std::make_shared<const base::fs::UniqueFd>(std::move(file.fd));
    source->current = loadDocument(lock, *source);
    source->boxes = objects ? std::make_unique<PageBoxReader>(std::move(objects), std::move(pages))
                            : std::make_unique<PageBoxReader>(source->name);
    return Document(std::move(source));
  } catch (const PdfiumError& e) {
    OpenError::Kind kind = OpenError::Kind::unknown;
    switch (e.kind()) {
      case PdfiumError::Kind::FileNotFound: kind = OpenError::Kind::fileNotFound; break;
      case PdfiumError::Kind::InvalidFormat: kind = OpenError::Kind::invalidFormat; break;
      case PdfiumError::Kind::PasswordRequired: kind = OpenError::Kind::passwordRequired; break;
      case PdfiumError::Kind::UnsupportedSecurity: kind = OpenError::Kind::unsupportedSecurity; break;
      default: break;
    }
    throw OpenError(kind, e.what());
  }
}

std::int64_t Document::numberOfPages() const {
  Library lock = lockPdfium();
  return std::max(0, source_->current->document.value->page_count());
}

std::filesystem::path Document::openedFile() const { return source_->name; }

bool Document::pageLoads(std::int64_t pageNumber) const {
  Library lock = lockPdfium();
  const auto& document = *source_->current->document.value;
  if (pageNumber < 1 || pageNumber > document.page_count()) return false;
  try {
    // Released here, under the lock it was loaded under.
    document.page(static_cast<int>(pageNumber - 1));
    return true;
  } catch (const PdfiumError&) {
    return false;
  }
}

std::optional<quorrel::pdfium::PageLimit> Document::pageLoadLimit(std::int64_t pageNumber) const {
  Library lock = lockPdfium();
  const auto& document = *source_->current->document.value;
  if (pageNumber < 1 || pageNumber > document.page_count()) return std::nullopt;
  return document.page_load_limit(static_cast<int>(pageNumber - 1));
}

bool Document::pageTextTooLong(std::int64_t pageNumber) const {
  Library lock = lockPdfium();
  const auto& document = *source_->current->document.value;
  return pageNumber >= 1 && pageNumber <= document.page_count() &&
         document.page_text_too_long(static_cast<int>(pageNumber - 1));
}

std::optional<Page> Document::page(std::int64_t pageNumber) const {
  // A load given up here is released outside the lock, which its release takes again, once the
  // page is read from the next one: while it lives, the next load shares what was read of the
  // file's objects (its cross-reference and page list) instead of reading them again, which made a
  // walk through a long document's pages quadratic. Its PDFium objects go right after.
  std::shared_ptr<DocumentState> previous;
  {
    Library lock = lockPdfium();
    if (loadSpent(*source_)) {
      try {
        previous = loadDocument(lock, *source_);
        // A file changed since it was opened keeps being read through the load that saw it first.
        if (previous->document.value->page_count() == source_->current->document.value->page_count()) {
          std::swap(previous, source_->current);
        }
      } catch (const PdfiumError&) {
        // The current load goes on serving pages.
      }
      // Counted afresh from the next page on; a load kept on is tried again once it has read as
      // much again.
      source_->openingBytes.reset();
    }
  }
  Library lock = lockPdfium();
  const int count = source_->current->document.value->page_count();
  if (pageNumber < 1 || pageNumber > count) return std::nullopt;
  const std::shared_ptr<DocumentState>& state = source_->current;
  auto pageState = std::make_shared<PageState>();
  try {
    pageState->page.value.emplace(state->document.value->page(static_cast<int>(pageNumber - 1)));
  } catch (const PdfiumError&) {
    return std::nullopt;
  }
  if (!source_->openingBytes) source_->openingBytes = state->document.value->bytes_read();
  pageState->document = state;
  pageState->index = static_cast<int>(pageNumber - 1);
  const auto& page = *pageState->page.value;
  const auto bounding = page.bounding_box();
  // PDFium reads only the page's own /MediaBox; the file's objects also give one inherited from
  // the page tree. When they cannot be read, PDFium's page box (crop box within media box) stands
  // in for an inherited media box.
  std::optional<base::Rect> media = source_->boxes->mediaBox(static_cast<int>(pageNumber - 1), count);
  if (!media) {
    if (const auto own = page.media_box()) media = rectOf(*own);
    else if (bounding) media = rectOf(*bounding);
  }
  // Inverted corners are put in order and an empty box is a Letter page, as PDFium draws it, so
  // the size reported is the size drawn.
  const base::Rect mediaBox = normalizedMediaBox(media);
  pageState->pdfiumBox = bounding ? rectOf(*bounding) : mediaBox;
  pageState->quarterTurns = page.rotation();
  const int rotation = pageState->quarterTurns * 90;
  return Page(std::move(pageState), mediaBox, rotation);
}

namespace {

// Draws a loaded page (the page of `state`, or a private load of it) through the context's
// transform, as Page::draw describes.
void drawLoadedPage(const PageState& state, const quorrel::pdfium::Page& page, imageio::Context& context,
                    bool printableAnnotations = false) {
  imageio::Bitmap& bitmap = context.bitmap();
  const base::Rect& box = state.pdfiumBox;
  const double l = box.minX(), b = box.minY(), r = box.maxX(), t = box.maxY();
  // PDFium's page view: page space turned by /Rotate, y down, origin at the view's top left.
  imageio::AffineTransform view;
  switch (state.quarterTurns) {
    case 1: view = {0, 1, 1, 0, -b, -l}; break;
    case 2: view = {-1, 0, 0, 1, r, -b}; break;
    case 3: view = {0, -1, -1, 0, t, r}; break;
    default: view = {1, 0, 0, -1, -l, t}; break;
  }
  const auto fromView = view.inverted();
  if (!fromView) return;
  const imageio::AffineTransform flip{1, 0, 0, -1, 0, static_cast<double>(bitmap.height())};
  const imageio::AffineTransform toDevice = flip.after(context.ctm());
  const imageio::AffineTransform m = toDevice.after(*fromView);
  for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) {
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return;
  }
  const FS_MATRIX matrix{static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                         static_cast<float>(m.d), static_cast<float>(m.tx), static_cast<float>(m.ty)};
  // Only what lies inside the crop box is drawn, as a page is shown: content the page's author
  // cropped away stays out of the picture even where the media box around it is drawn.
  double left = bitmap.width(), top = bitmap.height(), right = 0, bottom = 0;
  for (const base::Point corner : {base::Point{l, b}, base::Point{r, b}, base::Point{l, t}, base::Point{r, t}}) {
    const base::Point p = toDevice.apply(corner);
    left = std::fmin(left, p.x);
    right = std::fmax(right, p.x);
    top = std::fmin(top, p.y);
    bottom = std::fmax(bottom, p.y);
  }
  left = std::fmax(left, 0.0);
  top = std::fmax(top, 0.0);
  right = std::fmin(right, static_cast<double>(bitmap.width()));
  bottom = std::fmin(bottom, static_cast<double>(bitmap.height()));
  if (!(left < right) || !(top < bottom)) return;
  const FS_RECTF clip{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                      static_cast<float>(bottom)};
  // Our bitmap's byte order is R, G, B, A; annotation appearances only when asked, and then those
  // a printer would show.
  const int flags = quorrel::pdfium_sys::FPDF_REVERSE_BYTE_ORDER |
                    (printableAnnotations ? quorrel::pdfium_sys::FPDF_ANNOT | quorrel::pdfium_sys::FPDF_PRINTING : 0);
  const int stride = static_cast<int>(bitmap.bytesPerRow());

  Library lock = lockPdfium();
  if (bitmap.isOpaque()) {
    // Over an opaque background PDFium's straight-alpha output is already premultiplied.
    quorrel::pdfium::Bitmap target(bitmap.width(), bitmap.height(), quorrel::pdfium_sys::FPDFBitmap_BGRA,
                                   bitmap.bytes().data(), stride);
    page.render(target, matrix, clip, flags);
    return;
  }
  // Over transparency: draw onto a clear layer and composite it, premultiplying as we go.
  std::vector<std::uint8_t> layer(bitmap.bytes().size(), 0);
  {
    quorrel::pdfium::Bitmap target(bitmap.width(), bitmap.height(), quorrel::pdfium_sys::FPDFBitmap_BGRA, layer.data(),
                                   stride);
    page.render(target, matrix, clip, flags);
  }
  auto dst = bitmap.bytes();
  for (std::size_t i = 0; i < layer.size(); i += 4) {
    const std::uint8_t a = layer[i + 3];
    if (a == 0) continue;
    const unsigned keep = 255U - a;
    for (std::size_t k = 0; k < 3; ++k) {
      dst[i + k] = static_cast<std::uint8_t>(imageio::premultiply(layer[i + k], a) + (dst[i + k] * keep + 127U) / 255U);
    }
    dst[i + 3] = static_cast<std::uint8_t>(a + (dst[i + 3] * keep + 127U) / 255U);
  }
}

}  // namespace

void Page::draw(imageio::Context& context, bool printableAnnotations) const {
  {
    // Counted on the page as loaded: the loads its annotations or fields are flattened into are
    // changed copies, whose pages are no longer counted.
    Library lock = lockPdfium();
    if (const auto limit = state_->document->document.value->page_drawing_limit(state_->index)) {
      throw quorrel::pdfium::PageLimitError(PdfiumError::Kind::OperationFailed, *limit, state_->index);
    }
  }
  if (printableAnnotations) {
    // Every printable annotation, form fields and the others alike, drawn into the content of the
    // page in a load of its own (flattening drops /Annots, and the document's companion flattens
    // only fields). A load given up is released outside the lock, which its release takes again.
    std::shared_ptr<PrintingLoad> retired;
    std::shared_ptr<PrintingLoad> load;
    ReleasedUnderLock<quorrel::pdfium::Page> printed;
    {
      Library lock = lockPdfium();
      try {
        if (state_->page.value->annotation_count() > 0) {
          std::shared_ptr<PrintingLoad>& shared = state_->document->printing;
          if (!shared || shared->flattened.contains(state_->index)) {
            auto fresh = std::make_shared<PrintingLoad>();
            fresh->document.value.emplace(lock.load_document(base::fs::descriptorPath(state_->document->file->get())));
            retired = std::exchange(shared, std::move(fresh));
          }
          load = shared;
          quorrel::pdfium::Page page = load->document.value->page(state_->index);
          if (page.flatten_annotations_for_printing()) {
            load->flattened.insert(state_->index);
            printed.value.emplace(load->document.value->page(state_->index));
          }
        }
      } catch (const PdfiumError&) {
        // A page that cannot be loaded again or flattened is drawn as below.
      }
    }
    if (printed.value) {
      drawLoadedPage(*state_, *printed.value, context, true);
      return;
    }
    // PDFium leaves form fields to a form environment when it draws annotations: their values are
    // drawn from the page with its fields flattened into its content (in a copy of the document).
    ReleasedUnderLock<quorrel::pdfium::Page> flat;
    {
      Library lock = lockPdfium();
      try {
        if (auto page = state_->document->document.value->flatten_form_widgets(state_->index)) {
          flat.value.emplace(std::move(*page));
        }
      } catch (const PdfiumError&) {
        // Fields that cannot be flattened are drawn as the page's other annotations are.
      }
    }
    if (flat.value) {
      drawLoadedPage(*state_, *flat.value, context, true);
      return;
    }
  }
  drawLoadedPage(*state_, *state_->page.value, context, printableAnnotations);
}

bool Page::drawImageAlone(imageio::Context& context, const imageio::AffineTransform& placement) const {
  for (double v : {placement.a, placement.b, placement.c, placement.d, placement.tx, placement.ty}) {
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
  }
  const quorrel::pdfium::Matrix matrix{static_cast<float>(placement.a), static_cast<float>(placement.b),
                                       static_cast<float>(placement.c), static_cast<float>(placement.d),
                                       static_cast<float>(placement.tx), static_cast<float>(placement.ty)};
  ReleasedUnderLock<quorrel::pdfium::Page> alone;
  {
    Library lock = lockPdfium();
    try {
      alone.value.emplace(state_->document->document.value->page(state_->index));
    } catch (const PdfiumError&) {
      return false;
    }
    // The holder is emptied under the lock it would otherwise take again.
    if (!alone.value->keep_only_image_object(matrix, 1e-5f)) {
      alone.value.reset();
      return false;
    }
  }
  drawLoadedPage(*state_, *alone.value, context);
  return true;
}

std::optional<double> Page::scanResolution() const {
  std::vector<quorrel::pdfium::Page::PlacedImage> images;
  {
    Library lock = lockPdfium();
    images = state_->page.value->top_level_images();
  }
  return quorrel::pdfium::scan_resolution(images, state_->pdfiumBox);
}

namespace {

// PDFium's characters in the platform's form: each generated "\r\n" line end becomes one line
// feed, and code points that are not Unicode scalar values become U+FFFD.
std::string platformText(const std::u32string& characters) {
  std::u32string text;
  text.reserve(characters.size());
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (characters[i] == U'\r' && i + 1 < characters.size() && characters[i + 1] == U'\n') continue;
    text.push_back(characters[i]);
  }
  std::string utf8;
  icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()))
      .toUTF8String(utf8);
  return utf8;
}

}  // namespace

std::optional<std::string> Page::string() const {
  std::u32string characters;
  {
    Library lock = lockPdfium();
    try {
      characters = state_->page.value->text().text();
    } catch (const PdfiumError&) {
      return std::nullopt;
    }
  }
  return platformText(characters);
}

std::optional<std::string> Page::boundedText(const base::Rect& rect) const {
  const quorrel::pdfium::PageRect edges{static_cast<float>(rect.minX()), static_cast<float>(rect.minY()),
                                        static_cast<float>(rect.maxX()), static_cast<float>(rect.maxY())};
  std::u32string characters;
  {
    Library lock = lockPdfium();
    try {
      characters = state_->page.value->text().bounded_text(edges);
    } catch (const PdfiumError&) {
      return std::nullopt;
    }
  }
  return platformText(characters);
}

void Page::readEnginePage(const std::function<void(const quorrel::pdfium::Document&, int index,
                                                   const quorrel::pdfium::Page&)>& use) const {
  Library lock = lockPdfium();
  use(*state_->document->document.value, state_->index, *state_->page.value);
}

}  // namespace zyvocr::platform::pdfkit
