#include "platform/pdfkit/editable_document.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/Pipeline.hh>

#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/fs/system_path.h"
#include "base/numeric/numeric.h"
#include "pdfium/page_tree_depth.h"
#include "pdfium/qpdf_file_input.h"
#include "platform/pdfkit/document.h"
#include "platform/pdfkit/drawing_transform.h"
#include "platform/pdfkit/page_boxes.h"

namespace zyvocr::platform::pdfkit {

using imageio::AffineTransform;

struct EditableDocumentState {
  // The bytes of a document opened from memory; declared first so that they outlive the reader.
  std::string data;
  QPDF pdf;
  // Copies already placed on a page of this document, so that an annotation reached twice (twice
  // in /Annots, or as another annotation's popup) is placed once.
  std::set<QPDFObjGen> placedAnnotations;
  // Documents whose stream data was copied here to be read when this document is written: kept
  // open until then.
  std::set<std::shared_ptr<EditableDocumentState>> deferredCopySources;
  // For a reader that does not read its page tree: its pages, as another reader of the file found
  // them.
  std::shared_ptr<const std::vector<QPDFObjGen>> pageObjects;
  // The reader warned while reading the file and its page tree: it repaired something.
  bool repaired = false;
};

std::shared_ptr<QPDF> EditableDocument::sharedReader() const { return {state_, &state_->pdf}; }

struct EditablePage::Handle {
  QPDFObjectHandle page;
};

struct PdfAnnotationObject {
  std::shared_ptr<EditableDocumentState> document;
  QPDFObjectHandle dictionary;
};

namespace {

// Inherited page attributes are looked up through at most this many page-tree levels, so a tree
// whose /Parent links form a loop cannot hold the reader.
constexpr int maximumInheritanceDepth = 64;
// Directly nested arrays and dictionaries inside one annotation that are copied.
constexpr int maximumDirectNesting = 64;

OpenError openFailure(const QPDFExc& e) {
  const auto kind = e.getErrorCode() == qpdf_e_password ? OpenError::Kind::passwordRequired
                                                        : OpenError::Kind::invalidFormat;
  return OpenError(kind, e.what());
}

void prepare(QPDF& pdf) {
  pdf.setSuppressWarnings(true);
  // What another document copies from this one (a page, an annotation's appearance) is read at
  // once, so the copy does not depend on this document staying open.
  pdf.setImmediateCopyFrom(true);
}

std::vector<QPDFPageObjectHelper> allPages(QPDF& pdf) { return QPDFPageDocumentHelper(pdf).getAllPages(); }

// The objects of the reader's pages, when each is an object of the file as written: a page tree
// the reader mended (a page listed twice, a page written inside its parent) has pages it made itself.
std::shared_ptr<const std::vector<QPDFObjGen>> filePageObjects(QPDF& pdf) {
  const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
  const std::map<QPDFObjGen, QPDFXRefEntry> written = pdf.getXRefTable();
  auto objects = std::make_shared<std::vector<QPDFObjGen>>();
  objects->reserve(pages.size());
  for (const QPDFObjectHandle& page : pages) {
    const QPDFObjGen object = page.getObjGen();
    if (!written.contains(object)) return nullptr;
    objects->push_back(object);
  }
  return objects;
}

// The value under `key` of the page or of its nearest ancestor that has one.
QPDFObjectHandle inheritedAttribute(QPDFObjectHandle node, const std::string& key) {
  for (int depth = 0; depth < maximumInheritanceDepth && node.isDictionary(); ++depth) {
    if (node.hasKey(key)) return node.getKey(key);
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

// Every element a finite number.
std::optional<std::vector<double>> numbers(QPDFObjectHandle array) {
  if (!array.isArray()) return std::nullopt;
  std::vector<double> values;
  const int count = array.getArrayNItems();
  values.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    QPDFObjectHandle item = array.getArrayItem(i);
    if (!item.isNumber()) return std::nullopt;
    const double v = item.getNumericValue();
    if (!std::isfinite(v)) return std::nullopt;
    values.push_back(v);
  }
  return values;
}

// A rectangle written as four numbers, corners in any order, standardised.
std::optional<base::Rect> rectangle(QPDFObjectHandle array) {
  const auto v = numbers(array);
  if (!v || v->size() != 4) return std::nullopt;
  return base::standardized({(*v)[0], (*v)[1], (*v)[2] - (*v)[0], (*v)[3] - (*v)[1]});
}

// Whole numbers as integers, anything else with ten decimals at most.
QPDFObjectHandle numberObject(double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return QPDFObjectHandle::newInteger(static_cast<long long>(v));
  return QPDFObjectHandle::newReal(v, 10, true);
}

QPDFObjectHandle numberArray(const std::vector<double>& values) {
  std::vector<QPDFObjectHandle> items;
  items.reserve(values.size());
  for (double v : values) items.push_back(numberObject(v));
  return QPDFObjectHandle::newArray(items);
}

QPDFObjectHandle rectArray(const base::Rect& r) { return numberArray({r.minX(), r.minY(), r.maxX(), r.maxY()}); }

// (x, y) pairs mapped; nothing for an odd count.
std::optional<std::vector<double>> mappedPoints(const std::vector<double>& values, const AffineTransform& t) {
  if (values.size() % 2 != 0) return std::nullopt;
  std::vector<double> out(values.size());
  for (std::size_t i = 0; i < values.size(); i += 2) {
    const base::Point p = t.apply({values[i], values[i + 1]});
    out[i] = p.x;
    out[i + 1] = p.y;
  }
  return out;
}

const char* boxKey(PageBox which) {
  switch (which) {
    case PageBox::media: return "/MediaBox";
    case PageBox::crop: return "/CropBox";
    case PageBox::bleed: return "/BleedBox";
    case PageBox::trim: return "/TrimBox";
    case PageBox::art: return "/ArtBox";
  }
  return "/MediaBox";
}

std::optional<std::string> nameValue(QPDFObjectHandle value) {
  if (!value.isName()) return std::nullopt;
  return value.getName().substr(1);
}

}  // namespace

EditableDocument EditableDocument::read(std::shared_ptr<EditableDocumentState> state,
                                       const std::function<void(QPDF&)>& process) {
  prepare(state->pdf);
  try {
    process(state->pdf);
    if (!state->pageObjects) {
      if (quorrel::pdfium::pages_within_depth(state->pdf) == nullptr) {
        throw OpenError(OpenError::Kind::invalidFormat, "The PDF's page tree is deeper than " +
                                                            std::to_string(quorrel::pdfium::kMaxPageTreeDepth) + " levels.");
      }
    }
    state->repaired = state->pdf.anyWarnings();
  } catch (const QPDFExc& e) {
    throw openFailure(e);
  } catch (const std::exception& e) {
    throw OpenError(OpenError::Kind::invalidFormat, e.what());
  }
  return EditableDocument(std::move(state));
}

EditableDocument EditableDocument::open(const std::filesystem::path& path) {
  return openFile(path, std::make_shared<EditableDocumentState>());
}

EditableDocument EditableDocument::openAtPages(const std::filesystem::path& path,
                                               std::shared_ptr<const std::vector<QPDFObjGen>> pages) {
  auto state = std::make_shared<EditableDocumentState>();
  state->pageObjects = std::move(pages);
  if (!state->pageObjects) throw std::invalid_argument("openAtPages needs the pages' objects");
  return openFile(path, std::move(state));
}

std::shared_ptr<const std::vector<QPDFObjGen>> EditableDocument::pageObjects() const {
  if (state_->pageObjects) return state_->pageObjects;
  try {
    return filePageObjects(state_->pdf);
  } catch (const std::exception&) {
    return nullptr;
  }
}

EditableDocument EditableDocument::openFile(const std::filesystem::path& path,
                                            std::shared_ptr<EditableDocumentState> state) {
  const base::fs::RegularFile file = openRegularPdfFile(path);
  return read(std::move(state),
              [&](QPDF& pdf) { quorrel::pdfium::process_descriptor(pdf, file.fd.get(), path.string()); });
}

EditableDocument EditableDocument::openData(std::string bytes, std::string description) {
  auto state = std::make_shared<EditableDocumentState>();
  state->data = std::move(bytes);
  const std::string& data = state->data;
  return read(std::move(state),
                      [&](QPDF& pdf) { pdf.processMemoryFile(description.c_str(), data.data(), data.size()); });
}

// The reader keeps its list of pages, so looking up one page costs no copy of the whole list.
std::int64_t EditableDocument::numberOfPages() const {
  if (state_->pageObjects) return static_cast<std::int64_t>(state_->pageObjects->size());
  return static_cast<std::int64_t>(state_->pdf.getAllPages().size());
}

std::optional<EditablePage> EditableDocument::page(std::int64_t index) const {
  auto handle = std::make_shared<EditablePage::Handle>();
  if (const auto& objects = state_->pageObjects) {
    if (index < 0 || index >= static_cast<std::int64_t>(objects->size())) return std::nullopt;
    handle->page = state_->pdf.getObject((*objects)[static_cast<std::size_t>(index)]);
    if (!handle->page.isDictionary()) return std::nullopt;
  } else {
    const std::vector<QPDFObjectHandle>& pages = state_->pdf.getAllPages();
    if (index < 0 || index >= static_cast<std::int64_t>(pages.size())) return std::nullopt;
    handle->page = pages[static_cast<std::size_t>(index)];
  }
  return EditablePage(state_, std::move(handle));
}

bool EditableDocument::catalogHasKey(std::string_view key) const {
  try {
    return state_->pdf.getRoot().hasKey("/" + std::string(key));
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::string> EditableDocument::infoText(std::string_view key) const {
  try {
    QPDFObjectHandle info = state_->pdf.getTrailer().getKey("/Info");
    if (!info.isDictionary()) return std::nullopt;
    QPDFObjectHandle value = info.getKey("/" + std::string(key));
    if (!value.isString()) return std::nullopt;
    return value.getUTF8Value();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

// Collects decoded stream data and stops the decoding once it would hold more than a limit.
class BoundedCollector : public Pipeline {
 public:
  BoundedCollector(std::string& out, std::size_t maxBytes)
      : Pipeline("bounded collector", nullptr), out_(out), max_(maxBytes) {}
  void write(unsigned char const* data, size_t length) override {
    if (length > max_ - out_.size()) throw std::length_error("stream data too large");
    out_.append(reinterpret_cast<const char*>(data), length);
  }
  void finish() override {}

 private:
  std::string& out_;
  std::size_t max_;
};

}  // namespace

std::optional<std::string> EditableDocument::catalogMetadata(std::size_t maxBytes) const {
  try {
    QPDFObjectHandle metadata = state_->pdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream()) return std::nullopt;
    std::string data;
    BoundedCollector collector(data, maxBytes);
    bool decoded = false;
    if (!metadata.pipeStreamData(&collector, &decoded, 0, qpdf_dl_generalized, true) || !decoded) return std::nullopt;
    return data;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void EditableDocument::removePage(std::int64_t index) {
  // From here on the page tree says where the pages are.
  state_->pageObjects.reset();
  const auto pages = allPages(state_->pdf);
  if (index < 0 || index >= static_cast<std::int64_t>(pages.size())) return;
  QPDFPageDocumentHelper(state_->pdf).removePage(pages[static_cast<std::size_t>(index)]);
}

EditablePage EditableDocument::insertPage(const EditablePage& page, std::int64_t index) {
  state_->pageObjects.reset();
  QPDFPageDocumentHelper pages(state_->pdf);
  const auto all = pages.getAllPages();
  if (index < 0 || index > static_cast<std::int64_t>(all.size())) {
    throw std::out_of_range("No page position " + std::to_string(index));
  }
  QPDFPageObjectHelper inserted(page.page_->page);
  if (index == static_cast<std::int64_t>(all.size())) {
    pages.addPage(inserted, false);
  } else {
    pages.addPageAt(inserted, true, all[static_cast<std::size_t>(index)]);
  }
  return *this->page(index);
}

namespace {

// Writes qpdf's output into a file of our own, so that a failure of the storage keeps its errno
// (qpdf's own file output turns it into text) and is noted for the caller.
class FileWriter : public Pipeline {
 public:
  // The mode the umask leaves, as qpdf's own output would have.
  explicit FileWriter(const std::filesystem::path& path)
      : Pipeline("file writer", nullptr),
        path_(path),
        fd_(base::fs::openPath(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)),
        out_(fd_.get()) {
    if (!fd_) fail(errno);
  }
  void write(unsigned char const* data, size_t length) override {
    if (error_ == 0) error_ = out_.write({reinterpret_cast<const char*>(data), length});
    if (error_ != 0) fail(error_);
  }
  // qpdf finishes its output each time it takes a pipeline of its own off this one, several times
  // a file and also from destructors, so a failure here is kept for the next write or for sync
  // rather than thrown; the file is synced once, when the whole document is written.
  void finish() override {
    if (error_ == 0) error_ = out_.flush();
  }
  // Makes the written file durable, and says so when the storage failed to take or keep it; the
  // file closes with this writer.
  void sync() {
    finish();
    if (error_ != 0) fail(error_);
    if (::fsync(fd_.get()) != 0 && errno != EINVAL) {
      const int error = errno;
      base::fs::noteStorageWriteFailure(error, fd_.get());
      fail(error);
    }
  }

 private:
  [[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category(), path_.string()); }
  std::filesystem::path path_;
  base::fs::UniqueFd fd_;
  base::fs::BufferedWriter out_;
  int error_ = 0;
};

}  // namespace

namespace {

// Whether each page-tree node's /Count is the number of pages below it, every page reaching the
// catalog's /Pages node through its /Parent links.
bool pageCountsAgree(QPDF& pdf) {
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  if (!root.isDictionary() || !root.isIndirect() || !root.getKey("/Kids").isArray()) return false;
  std::map<QPDFObjGen, std::int64_t> below;
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    QPDFObjectHandle node = page.getKey("/Parent");
    int depth = 0;
    for (; node.isDictionary() && node.isIndirect() && depth <= quorrel::pdfium::kMaxPageTreeDepth; ++depth) {
      ++below[node.getObjGen()];
      if (node.getObjGen() == root.getObjGen()) break;
      node = node.getKey("/Parent");
    }
    if (!node.isDictionary() || !node.isIndirect() || node.getObjGen() != root.getObjGen()) return false;
  }
  // A tree without pages must say so.
  if (below.empty()) below[root.getObjGen()] = 0;
  for (const auto& [object, pages] : below) {
    QPDFObjectHandle count = pdf.getObject(object).getKey("/Count");
    if (!count.isInteger() || count.getIntValue() != pages) return false;
  }
  return true;
}

// One page-tree node holding every page, with the attributes the pages inherited moved onto them.
void flattenPageTree(QPDF& pdf) {
  QPDFPageDocumentHelper(pdf).pushInheritedAttributesToPage();
  const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  if (!root.isDictionary() || !root.isIndirect() || !root.getKey("/Kids").isArray()) {
    root = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages >>"));
    pdf.getRoot().replaceKey("/Pages", root);
  }
  root.removeKey("/Parent");
  root.replaceKey("/Kids", QPDFObjectHandle::newArray(pages));
  root.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  for (QPDFObjectHandle page : pages) page.replaceKey("/Parent", root);
  pdf.updateAllPagesCache();
}

// The document as it is to be written: its page tree flattened when its counts disagree.
QPDF& writable(EditableDocumentState& state) {
  if (!pageCountsAgree(state.pdf)) flattenPageTree(state.pdf);
  return state.pdf;
}

}  // namespace

bool EditableDocument::readAsWritten() const {
  try {
    return !state_->repaired && !state_->pdf.anyWarnings() && pageCountsAgree(state_->pdf);
  } catch (const std::exception&) {
    return false;
  }
}

void EditableDocument::write(const std::filesystem::path& path) const {
  FileWriter file(path);
  QPDFWriter writer(writable(*state_));
  writer.setOutputPipeline(&file);
  writer.setObjectStreamMode(qpdf_o_preserve);
  writer.setLinearization(false);
  writer.setPreserveEncryption(true);
  writer.write();
  file.sync();
}

std::string EditableDocument::data() const {
  QPDFWriter writer(writable(*state_));
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_preserve);
  writer.setLinearization(false);
  writer.setPreserveEncryption(true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

QPDFObjectHandle EditablePage::dictionary() const { return page_->page; }

base::Rect pageBox(const QPDFObjectHandle& page, PageBox which) {
  const base::Rect media = normalizedMediaBox(rectangle(inheritedAttribute(page, "/MediaBox")));
  if (which == PageBox::media) return media;
  // A box that does not overlap the media box with an area falls back like a missing one.
  const auto cut = [&](std::optional<base::Rect> r) -> std::optional<base::Rect> {
    const auto common = r ? base::intersection(*r, media) : std::nullopt;
    return common && common->width > 0 && common->height > 0 ? common : std::nullopt;
  };
  const base::Rect crop = cut(rectangle(inheritedAttribute(page, "/CropBox"))).value_or(media);
  if (which == PageBox::crop) return crop;
  QPDFObjectHandle dictionary = page;
  return cut(rectangle(dictionary.getKey(boxKey(which)))).value_or(crop);
}

base::Rect EditablePage::box(PageBox which) const { return pageBox(page_->page, which); }

int EditablePage::rotationAngle() const {
  QPDFObjectHandle value = inheritedAttribute(page_->page, "/Rotate");
  long long degrees = 0;
  if (value.isInteger()) degrees = value.getIntValue();
  else if (value.isReal()) degrees = base::numeric::saturatingCast<long long>(value.getNumericValue());
  // Quarter turns contained in the value, as the renderer reads it.
  long long quarters = (degrees / 90) % 4;
  if (quarters < 0) quarters += 4;
  return static_cast<int>(quarters * 90);
}

void EditablePage::setBox(PageBox which, const base::Rect& rect) {
  page_->page.replaceKey(boxKey(which), rectArray(rect));
}

void EditablePage::setRotationAngle(int degrees) {
  page_->page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(normalizedRotation(degrees)));
}

namespace {

std::vector<QPDFObjectHandle> annotationDictionaries(QPDFObjectHandle page) {
  std::vector<QPDFObjectHandle> found;
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) return found;
  const int count = annots.getArrayNItems();
  for (int i = 0; i < count; ++i) {
    QPDFObjectHandle item = annots.getArrayItem(i);
    if (item.isDictionary()) found.push_back(item);
  }
  return found;
}

}  // namespace

std::size_t pageAnnotationCount(const QPDFObjectHandle& page) {
  try {
    return annotationDictionaries(page).size();
  } catch (const std::exception&) {
    return 0;
  }
}

std::vector<PdfAnnotation> EditablePage::annotations() const {
  std::vector<PdfAnnotation> result;
  for (QPDFObjectHandle& annotation : annotationDictionaries(page_->page)) {
    PdfAnnotation info;
    info.subtype = nameValue(annotation.getKey("/Subtype")).value_or("");
    info.hasDestination = annotation.hasKey("/Dest") && !annotation.getKey("/Dest").isNull();
    QPDFObjectHandle action = annotation.getKey("/A");
    if (action.isDictionary()) info.actionType = nameValue(action.getKey("/S"));
    info.object = std::make_shared<const PdfAnnotationObject>(PdfAnnotationObject{document_, annotation});
    result.push_back(std::move(info));
  }
  return result;
}

std::size_t EditablePage::annotationCount() const { return pageAnnotationCount(page_->page); }

namespace {

// A direct value made a value of `pdf`: indirect objects of another document it refers to are
// copied with the document's copier (which keeps shared and circular references shared), direct
// containers are rebuilt, scalars copied.
QPDFObjectHandle importedValue(QPDF& pdf, QPDFObjectHandle value, int depth) {
  if (value.isIndirect()) return value.getOwningQPDF() == &pdf ? value : pdf.copyForeignObject(value);
  if (depth >= maximumDirectNesting) throw std::runtime_error("annotation nested too deeply");
  if (value.isArray()) {
    std::vector<QPDFObjectHandle> items;
    for (QPDFObjectHandle item : value.getArrayAsVector()) items.push_back(importedValue(pdf, item, depth + 1));
    return QPDFObjectHandle::newArray(items);
  }
  if (value.isDictionary()) {
    QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
    for (const auto& [key, item] : value.getDictAsMap()) copy.replaceKey(key, importedValue(pdf, item, depth + 1));
    return copy;
  }
  return value.shallowCopy();
}

// Maps an annotation's geometry through `transform`: /Rect, /QuadPoints, /L of a line and the
// paths of /InkList; an entry whose numbers are malformed is removed.
void mapAnnotationGeometry(QPDFObjectHandle annotation, const AffineTransform& transform) {
  const base::Rect bounds = rectangle(annotation.getKey("/Rect")).value_or(base::Rect{});
  annotation.replaceKey("/Rect", rectArray(transform.applyToRect(bounds)));
  const auto mapKey = [&](const char* key) {
    if (!annotation.hasKey(key)) return;
    const auto values = numbers(annotation.getKey(key));
    const auto mapped = values ? mappedPoints(*values, transform) : std::nullopt;
    if (mapped) annotation.replaceKey(key, numberArray(*mapped));
    else annotation.removeKey(key);
  };
  mapKey("/QuadPoints");
  if (nameValue(annotation.getKey("/Subtype")) == "Line") mapKey("/L");
  if (annotation.hasKey("/InkList")) {
    QPDFObjectHandle paths = annotation.getKey("/InkList");
    std::vector<QPDFObjectHandle> mappedPaths;
    bool valid = paths.isArray();
    if (valid) {
      for (QPDFObjectHandle path : paths.getArrayAsVector()) {
        const auto values = numbers(path);
        const auto mapped = values ? mappedPoints(*values, transform) : std::nullopt;
        if (!mapped) {
          valid = false;
          break;
        }
        mappedPaths.push_back(numberArray(*mapped));
      }
    }
    if (valid) annotation.replaceKey("/InkList", QPDFObjectHandle::newArray(mappedPaths));
    else annotation.removeKey("/InkList");
  }
}

}  // namespace

void EditablePage::addAnnotationCopy(const PdfAnnotation& annotation, const AffineTransform& transform) {
  if (!annotation.object) throw std::runtime_error("not an annotation of a document");
  QPDFObjectHandle original = annotation.object->dictionary;
  QPDF& pdf = document_->pdf;

  QPDFObjectHandle copy;
  if (original.isIndirect() && original.getOwningQPDF() == &pdf) {
    copy = pdf.makeIndirectObject(original.shallowCopy());
  } else if (original.isIndirect()) {
    // The copier leaves the source page out (references to it become null) and copies an
    // annotation reached again (a popup and its parent) only once.
    copy = pdf.copyForeignObject(original);
  } else {
    copy = pdf.makeIndirectObject(importedValue(pdf, original, 0));
  }
  if (!document_->placedAnnotations.insert(copy.getObjGen()).second) return;

  mapAnnotationGeometry(copy, transform);
  copy.replaceKey("/P", page_->page);

  QPDFObjectHandle annots = page_->page.getKey("/Annots");
  if (!annots.isArray()) {
    annots = QPDFObjectHandle::newArray();
    page_->page.replaceKey("/Annots", annots);
  }
  annots.appendItem(copy);
}

void EditablePage::replaceContent(const EditablePage& from) {
  QPDF& pdf = document_->pdf;
  QPDFObjectHandle source = from.page_->page;
  QPDFObjectHandle page = page_->page;
  // The content's streams are read from `from` when this document is written, not copied into
  // memory now, so a document that takes many pages' content holds none of it at once.
  const bool foreign = from.document_ != document_;
  if (foreign) {
    document_->deferredCopySources.insert(from.document_);
    from.document_->pdf.setImmediateCopyFrom(false);
  }
  const struct RestoreImmediateCopies {
    QPDF* pdf;
    ~RestoreImmediateCopies() {
      if (pdf != nullptr) pdf->setImmediateCopyFrom(true);
    }
  } restore{foreign ? &from.document_->pdf : nullptr};
  try {
    const auto copied = [&](QPDFObjectHandle value) { return importedValue(pdf, value, 0); };
    page.replaceKey("/Contents", copied(source.getKey("/Contents")));
    QPDFObjectHandle resources = inheritedAttribute(source, "/Resources");
    page.replaceKey("/Resources", resources.isDictionary() ? copied(resources) : QPDFObjectHandle::newDictionary());
    if (QPDFObjectHandle group = source.getKey("/Group"); group.isDictionary()) {
      page.replaceKey("/Group", copied(group));
    } else {
      page.removeKey("/Group");
    }
  } catch (const std::runtime_error&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
  setBox(PageBox::media, from.box(PageBox::media));
  // A box the page shows without writing it (a crop box equal to the media box, a bleed, trim or
  // art box equal to the crop box) is left out: a document taking the content of many pages then
  // holds no copies of boxes that say nothing.
  for (PageBox which : {PageBox::crop, PageBox::bleed, PageBox::trim, PageBox::art}) {
    const base::Rect wanted = from.box(which);
    page.removeKey(boxKey(which));
    if (!(box(which) == wanted)) setBox(which, wanted);
  }
  setRotationAngle(0);
  page.removeKey("/UserUnit");
  page.removeKey("/Thumb");
}

void EditablePage::transformAnnotations(const AffineTransform& transform) {
  std::set<QPDFObjGen> moved;
  for (QPDFObjectHandle& annotation : annotationDictionaries(page_->page)) {
    if (annotation.isIndirect() && !moved.insert(annotation.getObjGen()).second) continue;
    mapAnnotationGeometry(annotation, transform);
  }
}

}  // namespace zyvocr::platform::pdfkit
