// Source pages as form XObjects: the one place the context reads other PDFs, through qpdf.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <deque>
#include <stdexcept>

#include "base/fs/system_path.h"
#include "pdfium/page_tree_depth.h"
#include "pdfium/qpdf_file_input.h"
#include "platform/quartz/content_scanner.h"
#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr::platform::quartz {

namespace {

// Direct objects nest at most this deep; deeper ones are refused rather than recursed into.
constexpr int kImportDepth = 64;
// Objects copied out of one source file at most.
constexpr std::size_t kImportedObjects = 1'000'000;

std::optional<base::Rect> rectangleOf(QPDFObjectHandle array) {
  if (!array.isRectangle()) return std::nullopt;
  const auto r = array.getArrayAsRectangle();
  const double values[] = {r.llx, r.lly, r.urx, r.ury};
  for (const double v : values) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return base::Rect{std::fmin(r.llx, r.urx), std::fmin(r.lly, r.ury), std::fabs(r.urx - r.llx),
                    std::fabs(r.ury - r.lly)};
}

// Runs `work` over a source file's objects. qpdf's own failures (damaged objects, bad streams)
// become runtime_errors; our logic errors and system errors pass through as they are.
template <typename Work>
auto translatingSourceErrors(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::system_error&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}

}  // namespace

struct PdfContext::SourceState {
  std::shared_ptr<QPDF> pdf;
  // Where the pages are among the reader's objects, when whoever shared the reader found them.
  std::shared_ptr<const std::vector<QPDFObjGen>> pageObjects;
  // Otherwise qpdf's own list, which it keeps, found on the first import: a shared reader may be
  // asked for no page at all. Every reader here had its page tree's depth checked when it was
  // opened, so the list is taken without walking the tree again: a replaced page of a source
  // whose tree qpdf mended (so that no page objects could be given) walked the whole tree once per
  // page.
  const std::vector<QPDFObjectHandle>* pages = nullptr;

  // The page at the index, or nothing outside the document.
  std::optional<QPDFPageObjectHelper> page(int index) {
    if (pageObjects) {
      if (index < 0 || static_cast<std::size_t>(index) >= pageObjects->size()) return std::nullopt;
      QPDFObjectHandle object = pdf->getObject((*pageObjects)[static_cast<std::size_t>(index)]);
      if (!object.isDictionary()) return std::nullopt;
      return QPDFPageObjectHelper(object);
    }
    if (pages == nullptr) pages = &pdf->getAllPages();
    if (index < 0 || static_cast<std::size_t>(index) >= pages->size()) return std::nullopt;
    return QPDFPageObjectHelper((*pages)[static_cast<std::size_t>(index)]);
  }
  std::map<QPDFObjGen, Reference> copied;

  // A reference to the copy of an indirect object, queued for writing on first sight.
  Value reference(QPDFObjectHandle object, std::deque<QPDFObjectHandle>& queue, PdfObjectWriter& writer) {
    const QPDFObjGen key = object.getObjGen();
    if (const auto found = copied.find(key); found != copied.end()) return Value::makeReference(found->second);
    if (copied.size() >= kImportedObjects) throw std::runtime_error("too many objects in the source PDF");
    const Reference copy = writer.reserve();
    copied.emplace(key, copy);
    queue.push_back(object);
    return Value::makeReference(copy);
  }

  Value direct(QPDFObjectHandle object, std::deque<QPDFObjectHandle>& queue, PdfObjectWriter& writer, int depth) {
    if (depth > kImportDepth) throw std::runtime_error("source PDF objects nest too deeply");
    if (depth > 0 && object.isIndirect()) return reference(object, queue, writer);
    if (object.isBool()) return Value::makeBoolean(object.getBoolValue());
    if (object.isInteger()) return Value::makeInteger(object.getIntValue());
    if (object.isReal()) {
      const std::string text = object.getRealValue();
      if (ZyvOCRPdfSyntax::parseRealText(text)) return Value::makeReal(text);
      const double number = object.getNumericValue();
      return std::isfinite(number) ? Value::makeReal(number) : Value::makeInteger(0);
    }
    if (object.isName()) return Value::makeName(object.getName().substr(1));
    if (object.isString()) return Value::makeString(object.getStringValue());
    if (object.isArray()) {
      Value::Array elements;
      for (QPDFObjectHandle item : object.aitems()) elements.push_back(direct(item, queue, writer, depth + 1));
      return Value::makeArray(std::move(elements));
    }
    if (object.isDictionary() || object.isStream()) {
      QPDFObjectHandle dictionary = object.isStream() ? object.getDict() : object;
      Value::Dictionary entries;
      for (auto& [key, item] : dictionary.ditems()) {
        if (item.isNull()) continue;
        entries[key.substr(1)] = direct(item, queue, writer, depth + 1);
      }
      return Value::makeDictionary(std::move(entries));
    }
    return Value();
  }

  // Writes every queued object; each may queue more.
  void drain(std::deque<QPDFObjectHandle>& queue, PdfObjectWriter& writer) {
    while (!queue.empty()) {
      QPDFObjectHandle object = queue.front();
      queue.pop_front();
      const Reference copy = copied.at(object.getObjGen());
      if (object.isStream()) {
        Value::Dictionary dictionary = *direct(object, queue, writer, 0).dictionary();
        dictionary.erase("Length");
        const auto data = object.getRawStreamData();
        writer.writeStream(copy, std::move(dictionary),
                           std::string_view(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
      } else if (object.isPageObject()) {
        // A page reached from its resources (an annotation's /P, a structure element's /Pg) would
        // pull in the whole source document; drawing never needs it.
        writer.write(copy, Value());
      } else {
        writer.write(copy, direct(object, queue, writer, 0));
      }
    }
  }
};

void PdfContext::shareImportSource(const std::filesystem::path& source, std::shared_ptr<QPDF> pdf,
                                   std::shared_ptr<const std::vector<QPDFObjGen>> pages) {
  auto shared = std::make_shared<SourceState>();
  shared->pdf = std::move(pdf);
  shared->pageObjects = std::move(pages);
  sources_[source] = std::move(shared);
}

PdfContext::ImportedPage PdfContext::importedPage(const std::filesystem::path& source, int pageIndex,
                                                 const ImportedPageEditor& edit) {
  if (closed_) throw std::logic_error("PDF page imported after close");
  auto& state = sources_[source];
  return translatingSourceErrors([&] {
    if (!state) state = std::make_shared<SourceState>();
    if (!state->pdf) {
      auto opened = std::make_shared<QPDF>();
      opened->setSuppressWarnings(true);
      // Only a regular file: opening anything else could block.
      const base::fs::RegularFile file = base::fs::openRegularFile(source);
      quorrel::pdfium::process_descriptor(*opened, file.fd.get(), source.string());
      if (quorrel::pdfium::pages_within_depth(*opened) == nullptr) {
        throw std::runtime_error("the page tree of " + source.string() + " is too deep");
      }
      state->pdf = std::move(opened);
    }
    const std::optional<QPDFPageObjectHelper> found = state->page(pageIndex);
    if (!found) throw std::runtime_error("no page " + std::to_string(pageIndex + 1) + " in " + source.string());
    QPDFPageObjectHelper page = *found;
    std::optional<std::string> content = pageContents(page.getObjectHandle());
    if (!content) throw std::runtime_error("the page content of " + source.string() + " cannot be read");

    const auto media = rectangleOf(page.getMediaBox());
    if (!media) throw std::runtime_error("the page of " + source.string() + " has no usable media box");
    base::Rect box = *media;
    if (const auto crop = rectangleOf(page.getAttribute("/CropBox", false))) {
      const double left = std::fmax(crop->minX(), media->minX());
      const double bottom = std::fmax(crop->minY(), media->minY());
      const double right = std::fmin(crop->maxX(), media->maxX());
      const double top = std::fmin(crop->maxY(), media->maxY());
      box = right > left && top > bottom ? base::Rect{left, bottom, right - left, top - bottom}
                                         : base::Rect{left, bottom, 0, 0};
    }

    std::deque<QPDFObjectHandle> queue;
    ImportedPage imported;
    imported.box = box;
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    std::optional<ImportedPageEdit> edited;
    if (edit && resources.isDictionary()) edited = edit(resources, *content);
    if (!resources.isDictionary()) {
      imported.resources = Value::makeDictionary({});
    } else if (!edited) {
      imported.resources = state->direct(resources, queue, *writer_, 1);
    } else {
      // The same copy, but the fonts the edit names are this document's own: the page's fonts
      // they replace are never reached, so never copied.
      content = std::move(edited->content);
      Value::Dictionary entries;
      for (auto& [key, item] : resources.ditems()) {
        if (item.isNull()) continue;
        if (key != "/Font" || !item.isDictionary()) {
          entries[key.substr(1)] = state->direct(item, queue, *writer_, 2);
          continue;
        }
        Value::Dictionary fonts;
        for (auto& [name, font] : item.ditems()) {
          if (font.isNull()) continue;
          const auto own = edited->fonts.find(name.substr(1));
          fonts[name.substr(1)] = own != edited->fonts.end() ? Value::makeReference(own->second)
                                                            : state->direct(font, queue, *writer_, 3);
        }
        entries["Font"] = Value::makeDictionary(std::move(fonts));
      }
      imported.resources = Value::makeDictionary(std::move(entries));
    }
    if (QPDFObjectHandle group = page.getObjectHandle().getKey("/Group"); group.isDictionary()) {
      imported.group = state->direct(group, queue, *writer_, 1);
    }
    state->drain(queue, *writer_);
    imported.content = std::move(*content);
    return imported;
  });
}

XObjectHandle PdfContext::importPage(const std::filesystem::path& source, int pageIndex) {
  ImportedPage page = importedPage(source, pageIndex, nullptr);
  Value::Dictionary form{{"Type", Value::makeName("XObject")},
                         {"Subtype", Value::makeName("Form")},
                         {"BBox", Value::makeArray({Value::makeReal(page.box.minX()), Value::makeReal(page.box.minY()),
                                                    Value::makeReal(page.box.maxX()), Value::makeReal(page.box.maxY())})},
                         {"Filter", Value::makeName("FlateDecode")},
                         {"Resources", std::move(page.resources)}};
  if (page.group) form["Group"] = std::move(*page.group);
  const Reference reference = writer_->addStream(std::move(form), flateCompressed(page.content));
  return XObjectHandle{reference, page.box};
}

XObjectHandle PdfContext::importImage(const std::filesystem::path& source, QPDFObjectHandle image) {
  if (closed_) throw std::logic_error("PDF image imported after close");
  auto& state = sources_[source];
  // Images and pages of one file share the copies: one image drawn on many pages is written once.
  if (!state) state = std::make_shared<SourceState>();
  return translatingSourceErrors([&] {
    if (!image.isStream() || !image.isIndirect()) throw std::runtime_error("not an image stream of " + source.string());
    std::deque<QPDFObjectHandle> queue;
    const Value reference = state->reference(image, queue, *writer_);
    state->drain(queue, *writer_);
    return XObjectHandle{*reference.reference(), {}};
  });
}

void PdfContext::addImportedPage(const std::filesystem::path& source, int pageIndex, const base::Rect& mediaBox,
                                 const PageBoxes& boxes, const ImportedPageEditor& edit) {
  if (page_) endPage();
  ImportedPage page = importedPage(source, pageIndex, edit);
  const Reference contents = writer_->addStream({{"Filter", Value::makeName("FlateDecode")}}, flateCompressed(page.content));
  writePage(mediaBox, boxes, contents, std::move(page.resources), std::move(page.group));
}

}  // namespace zyvocr::platform::quartz
