/*
 * Builds a PDF one page at a time. Drawing calls append operators to the open page's content
 * string, while fonts and images are written to the file straight away and the page only notes
 * their references under short names. endPage() compresses the content and writes it, then the
 * page dictionary; close() writes the page tree, catalog and info last, because only then are all
 * the pages known. Drawing needs an open page, and the graphics state kept here mirrors the q, Q
 * and cm operators already emitted.
 */
#include "platform/quartz/pdf_context/pdf_context.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "ZyvOCRHelper/pdf-writer/page_image_encoding.h"
#include "base/fs/fd.h"
#include "base/fs/files.h"
#include "base/unicode/convert.h"
#include "base/uuid/uuid.h"
#include "platform/imageio/bitmap.h"

namespace zyvocr::platform::quartz {

namespace {

Value name(std::string bytes) { return Value::makeName(std::move(bytes)); }

Value rectArray(const base::Rect& rect) {
  return Value::makeArray({Value::makeReal(rect.minX()), Value::makeReal(rect.minY()), Value::makeReal(rect.maxX()),
                           Value::makeReal(rect.maxY())});
}

// The order a b c d tx ty is the operand order of both cm and Tm.
std::string matrixText(const AffineTransform& m) {
  return contentNumber(m.a) + " " + contentNumber(m.b) + " " + contentNumber(m.c) + " " + contentNumber(m.d) + " " +
         contentNumber(m.tx) + " " + contentNumber(m.ty);
}

}  // namespace

std::string contentNumber(double number) {
  // Infinity and NaN have no written form in PDF, so they stop here, before any operator text is
  // appended.
  if (!std::isfinite(number)) throw std::invalid_argument("a number in page content is not finite");
  // Ten significant digits: the arithmetic that places text and images leaves noise in the last
  // bits (40.459999999999994 for 40.46), which costs bytes on every line of a text layer and moves
  // nothing on the page by more than a billionth of its size.
  std::array<char, 32> rounded{};
  // Precision 9 counts the digits after the point, and one stands before it: 40.459999999999994
  // becomes 4.046000000e+01, which reads back as 40.46.
  const auto written = std::to_chars(rounded.data(), rounded.data() + rounded.size(), number,
                                     std::chars_format::scientific, 9);
  std::from_chars(rounded.data(), written.ptr, number);
  // Negative zero compares equal too, so it is written without a sign.
  if (number == 0) return "0";
  std::string text = ZyvOCRPdfSyntax::realText(number);
  // Whole numbers lose their fraction, so 12.0 is written as 12.
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

// Pure ASCII stays at one byte a character. Anything else becomes UTF-16 with the high byte first,
// after the mark FE FF that tells a reader so: the unit 0x20AC is stored as 20 AC.
std::string pdfTextString(std::string_view utf8) {
  bool ascii = true;
  for (const char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(utf8);
  std::string bytes = "\xFE\xFF";
  for (const char16_t unit : base::unicode::toUTF16(utf8)) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  return bytes;
}

// Writes through a buffer to a descriptor it owns. finish() is the point where the file is
// complete: it flushes, syncs and closes, and each of these steps can report a failure of an
// earlier write.
class PdfContext::FileSink : public ByteSink {
 public:
  explicit FileSink(base::fs::UniqueFd fd) : fd_(std::move(fd)), out_(fd_.get()) {}
  void write(std::string_view bytes) override {
    if (const int error = out_.write(bytes); error != 0) {
      throw std::system_error(error, std::generic_category(), "PDF output");
    }
  }
  void finish() override {
    // Flushed before the sync, because fsync covers only bytes the kernel already has.
    if (const int error = out_.flush(); error != 0) {
      throw std::system_error(error, std::generic_category(), "PDF output");
    }
    // EINVAL and EROFS mean that this kind of descriptor cannot be synced, as with a pipe, and not
    // that data was lost.
    if (::fsync(fd_.get()) != 0 && errno != EINVAL && errno != EROFS) {
      // Saved first, since the call below may change errno.
      const int error = errno;
      base::fs::noteStorageWriteFailure(error, fd_.get());
      throw std::system_error(error, std::generic_category(), "PDF output");
    }
    // Ownership is given up before closing, so the destructor cannot close the same number again,
    // even when close() fails. EINTR is accepted and not retried: the number may already belong to
    // another file.
    const int fd = fd_.release();
    if (::close(fd) != 0 && errno != EINTR) {
      const int error = errno;
      base::fs::noteStorageWriteFailure(error);
      throw std::system_error(error, std::generic_category(), "PDF output");
    }
  }

 private:
  // Must stay declared before out_, which is constructed from this descriptor.
  base::fs::UniqueFd fd_;
  base::fs::BufferedWriter out_;
};

// Keeps the whole file in one string. createInMemory() holds a pointer to that string, so the sink
// must live as long as the context hands out data().
class PdfContext::MemorySink : public ByteSink {
 public:
  void write(std::string_view bytes) override { data.append(bytes); }
  void finish() override {}
  std::string data;
};

// The part of the graphics state that must be known here: ctm follows the emitted cm operators,
// and textMode waits until showText() writes it.
struct PdfContext::GState {
  AffineTransform ctm;
  TextDrawingMode textMode = TextDrawingMode::fill;
};

// Everything gathered for the open page. Nothing in it reaches the file before endPage(), so the
// boxes can still change after drawing has begun.
struct PdfContext::PageState {
  base::Rect mediaBox;
  PageBoxes boxes;
  std::string content;
  // The bottom entry belongs to the page itself and is never popped, so back() is valid at any
  // time.
  std::vector<GState> stack{GState{}};
  std::map<std::string, Reference> fonts;
  std::map<std::string, Reference> xobjects;
  // The way back from a reference to its name, for fonts and XObjects alike, so a resource used
  // again on the page keeps its first name.
  std::map<Reference, std::string> names;
};

std::unique_ptr<PdfContext> PdfContext::createWithFile(const std::filesystem::path& path, DocumentInfo info) {
  // O_TRUNC empties an existing file at once, before any page has been drawn.
  base::fs::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) throw std::system_error(errno, std::generic_category(), path.string());
  std::unique_ptr<PdfContext> context(new PdfContext(std::make_unique<FileSink>(std::move(fd)), std::move(info)));
  context->filePath_ = path;
  return context;
}

std::unique_ptr<PdfContext> PdfContext::createInMemory(DocumentInfo info) {
  auto sink = std::make_unique<MemorySink>();
  // Taken while the concrete type is still known. Moving the unique_ptr does not move the sink, so
  // the address stays good inside the context.
  std::string* memory = &sink->data;
  std::unique_ptr<PdfContext> context(new PdfContext(std::move(sink), std::move(info)));
  context->memory_ = memory;
  return context;
}

// The writer is built from *sink_ and writes the header during construction, so sink_ has to be
// initialised first.
PdfContext::PdfContext(std::unique_ptr<ByteSink> sink, DocumentInfo info)
    : sink_(std::move(sink)), writer_(std::make_unique<PdfObjectWriter>(*sink_)), info_(std::move(info)) {
  // Being the first reservation, the page tree root is object 1. Each page names it as Parent long
  // before close() can write it.
  pagesRoot_ = writer_->reserve();
}

PdfContext::~PdfContext() {
  // An unfinished document is not a PDF: the partial file goes.
  if (!closed_ && filePath_) {
    // Destroying the sink closes the descriptor before the file is removed.
    sink_.reset();
    // The error_code overload is used because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove(*filePath_, ignored);
  }
}

// Before close() the bytes lack the page tree and the cross-reference table, so they are refused
// until then. A context made for a file has no memory_ and is refused as well.
const std::string& PdfContext::data() const {
  if (memory_ == nullptr || !closed_) throw std::logic_error("PDF data asked of a context that holds none");
  return *memory_;
}

PdfContext::PageState& PdfContext::page() {
  if (!page_) throw std::logic_error("PDF drawing outside a page");
  return *page_;
}

// Each call ends with a line feed, which keeps the last token of one operator apart from the first
// of the next. Throws outside a page, through page().
void PdfContext::emit(std::string_view operators) {
  PageState& state = page();
  state.content.append(operators);
  state.content.push_back('\n');
}

void PdfContext::beginPage(const base::Rect& mediaBox, const PageBoxes& boxes) {
  if (closed_) throw std::logic_error("PDF page begun after close");
  // A page left open is finished here, so callers may begin pages one after another.
  if (page_) endPage();
  page_ = std::make_unique<PageState>();
  page_->mediaBox = mediaBox;
  page_->boxes = boxes;
  // The text matrix and position live in the context and not in the page state, so without this
  // reset they would carry over from the page before.
  textMatrix_ = AffineTransform::identity();
  textPosition_ = {};
}

// Replaces the whole set: a box absent from the new value is dropped, even if beginPage() gave
// one.
void PdfContext::setPageBoxes(const PageBoxes& boxes) {
  if (!page_) throw std::logic_error("PDF page boxes set outside a page");
  page_->boxes = boxes;
}

void PdfContext::endPage() {
  // Doing nothing without an open page lets close() call this unconditionally.
  if (!page_) return;
  // The page is detached first, so if a write below throws, the context no longer has it open.
  std::unique_ptr<PageState> state = std::move(page_);
  // Every page carries drawing content, so that readers which require content find some.
  if (state->content.empty()) state->content = "q\nQ\n";
  const Reference contents = writer_->addStream({{"Filter", name("FlateDecode")}}, flateCompressed(state->content, true));
  Value::Dictionary resources;
  for (const auto& [category, entries] : {std::pair{"Font", &state->fonts}, std::pair{"XObject", &state->xobjects}}) {
    // A category without entries is left out of the resources.
    if (entries->empty()) continue;
    Value::Dictionary dictionary;
    for (const auto& [key, reference] : *entries) dictionary[key] = Value::makeReference(reference);
    resources[category] = Value::makeDictionary(std::move(dictionary));
  }
  writePage(state->mediaBox, state->boxes, contents, Value::makeDictionary(std::move(resources)), std::nullopt);
}

// Common end of drawn and imported pages. The contents stream must already be written, as only its
// reference goes in here.
void PdfContext::writePage(const base::Rect& mediaBox, const PageBoxes& boxes, Reference contents, Value resources,
                           std::optional<Value> group) {
  Value::Dictionary page{
      {"Type", name("Page")},
      {"Parent", Value::makeReference(pagesRoot_)},
      {"MediaBox", rectArray(mediaBox)},
      {"Resources", std::move(resources)},
      {"Contents", Value::makeReference(contents)},
  };
  for (const auto& [key, box] : {std::pair{"CropBox", &boxes.crop}, std::pair{"BleedBox", &boxes.bleed},
                                 std::pair{"TrimBox", &boxes.trim}, std::pair{"ArtBox", &boxes.art}}) {
    // The first star reaches the optional, the second its rectangle; an unset box gets no key.
    if (*box) page[key] = rectArray(**box);
  }
  if (group) page["Group"] = std::move(*group);
  // The order of this list becomes the page order, since close() copies it into Kids.
  pages_.push_back(writer_->add(Value::makeDictionary(std::move(page))));
}

// Written at once, without a filter, so the XMP stays readable as plain text in the file. After a
// second call the catalog names the newer stream, while the older one remains in the file unused.
void PdfContext::setMetadata(std::string_view xmp) {
  if (closed_) throw std::logic_error("PDF metadata set after close");
  metadata_ = writer_->addStream({{"Type", name("Metadata")}, {"Subtype", name("XML")}}, xmp);
}

// This also forgets which objects were already copied, so a later import from the same path copies
// them again under new numbers.
void PdfContext::releaseImportedSource(const std::filesystem::path& source) { sources_.erase(source); }

// Calling this again after success does nothing. closed_ is set last, so when any step throws, the
// document still counts as unfinished and the destructor removes its file.
void PdfContext::close() {
  if (closed_) return;
  endPage();
  if (pages_.empty()) throw std::logic_error("a PDF needs at least one page");
  // Runs after the last page has ended and before the writer finishes: a number that a resource
  // has reserved must be written by now, or writer_->finish() throws.
  for (auto& [key, resource] : resources_) resource->finish(*writer_);
  Value::Array kids;
  for (const Reference& reference : pages_) kids.push_back(Value::makeReference(reference));
  // The tree is flat: every page is a direct child of the root, so Count equals the length of
  // Kids.
  writer_->write(pagesRoot_, Value::makeDictionary({{"Type", name("Pages")},
                                                     {"Kids", Value::makeArray(std::move(kids))},
                                                     {"Count", Value::makeInteger(static_cast<std::int64_t>(pages_.size()))}}));
  Value::Dictionary catalogEntries{{"Type", name("Catalog")}, {"Pages", Value::makeReference(pagesRoot_)}};
  if (metadata_) catalogEntries["Metadata"] = Value::makeReference(*metadata_);
  const Reference catalog = writer_->add(Value::makeDictionary(std::move(catalogEntries)));
  Value::Dictionary infoEntries;
  for (const auto& [key, text] : info_) infoEntries[key] = Value::makeString(pdfTextString(text));
  const Reference info = writer_->add(Value::makeDictionary(std::move(infoEntries)));
  // A fresh random identifier for each document; the trailer holds it twice.
  const auto id = base::uuid::randomBytes();
  writer_->finish(catalog, &info, std::string(id.begin(), id.end()));
  closed_ = true;
}

void PdfContext::saveGState() {
  PageState& state = page();
  state.stack.push_back(state.stack.back());
  emit("q");
}

void PdfContext::restoreGState() {
  PageState& state = page();
  // With only the page's own entry left, a Q would have no matching q, so none is emitted.
  if (state.stack.size() < 2) throw std::logic_error("graphics state restored without a save");
  state.stack.pop_back();
  emit("Q");
}

void PdfContext::concatCTM(const AffineTransform& transform) {
  PageState& state = page();
  // Emitted before the mirror changes: a number that is not finite throws here and leaves both the
  // content and ctm as they were.
  emit(matrixText(transform) + " cm");
  // As with cm, points pass through the new transform first and then through the old matrix.
  state.stack.back().ctm = state.stack.back().ctm.after(transform);
}

const AffineTransform& PdfContext::ctm() const {
  if (!page_) throw std::logic_error("PDF drawing outside a page");
  return page_->stack.back().ctm;
}

// No operator is emitted; showText() states the mode with each run. As the mode sits on the stack,
// restoreGState() brings back the earlier one.
void PdfContext::setTextDrawingMode(TextDrawingMode mode) { page().stack.back().textMode = mode; }

// Names count up separately for fonts and XObjects on each page: two fonts and one image give F1,
// F2 and X1. Entries are never removed, so the size plus one is always a free number. Images and
// forms share the X names, because any category but Font lands there.
std::string PdfContext::resourceName(const char* category, Reference reference) {
  PageState& state = page();
  if (const auto found = state.names.find(reference); found != state.names.end()) return found->second;
  const bool font = std::string_view(category) == "Font";
  auto& entries = font ? state.fonts : state.xobjects;
  std::string key = (font ? "F" : "X") + std::to_string(entries.size() + 1);
  entries[key] = reference;
  state.names[reference] = key;
  return key;
}

void PdfContext::showText(Reference font, double size, std::span<const TextElement> elements) {
  PageState& state = page();
  const std::string key = resourceName("Font", font);
  // textPosition_ replaces the translation of the stored matrix. It is not advanced by the text
  // shown, so a further call starts from the same point unless the position is set again.
  AffineTransform matrix = textMatrix_;
  matrix.tx = textPosition_.x;
  matrix.ty = textPosition_.y;
  // A text matrix that only moves is stated as a move from BT's identity matrix: the same place
  // in fewer bytes, on every line of a text layer.
  const bool move = matrix.a == 1 && matrix.b == 0 && matrix.c == 0 && matrix.d == 1;
  // Font, size and mode are repeated in every BT block, so no run depends on an earlier one. Font
  // F1 at size 12 placed at 72, 700 gives "/F1 12 Tf", the mode, then "72 700 Td". The mode's enum
  // value is written as it is, so it must equal the PDF's Tr number.
  std::string text = "BT\n/" + key + " " + contentNumber(size) + " Tf\n" +
                     std::to_string(static_cast<int>(state.stack.back().textMode)) + " Tr\n" +
                     (move ? contentNumber(matrix.tx) + " " + contentNumber(matrix.ty) + " Td\n["
                           : matrixText(matrix) + " Tm\n[");
  for (const TextElement& element : elements) {
    if (const auto* codes = std::get_if<std::string>(&element)) {
      // A literal string, about half the size of the same codes in hex: every byte as itself but
      // the delimiters and the backslash, escaped, and the line ends, escaped because a reader
      // turns a bare CR or CR LF inside a string into one LF.
      text.push_back('(');
      for (const char byte : *codes) {
        if (byte == '(' || byte == ')' || byte == '\\') {
          text.push_back('\\');
          text.push_back(byte);
        } else if (byte == '\r') {
          text += "\\r";
        } else if (byte == '\n') {
          text += "\\n";
        } else {
          text.push_back(byte);
        }
      }
      text.push_back(')');
    } else {
      // TJ subtracts this number, in thousandths of the font size, from the position: in
      // horizontal text 250 at size 12 pulls the next glyph back by 3 units.
      text += " " + contentNumber(std::get<double>(element)) + " ";
    }
  }
  text += "] TJ\nET";
  emit(text);
}

// The data must already be encoded as the dictionary's Filter says, because nothing is compressed
// here. Type and Subtype are set over anything the caller put there.
XObjectHandle PdfContext::addImage(Value::Dictionary dictionary, std::string_view data) {
  dictionary["Type"] = name("XObject");
  dictionary["Subtype"] = name("Image");
  return XObjectHandle{writer_->addStream(std::move(dictionary), data), {}};
}

XObjectHandle PdfContext::addJPEGImage(std::string_view jpeg, int width, int height, int components,
                                       bool interpolate) {
  Value::Dictionary dictionary{{"Width", Value::makeInteger(width)},
                               {"Height", Value::makeInteger(height)},
                               {"BitsPerComponent", Value::makeInteger(8)},
                               {"Interpolate", Value::makeBoolean(interpolate)}};
  // Filter and data come from the same result and belong together, so the original jpeg bytes must
  // not be paired with this filter.
  auto stored = ZyvOCRPdfRasterEncoding::storedJpeg(jpeg);
  dictionary["Filter"] = std::move(stored.filter);
  switch (components) {
    case 1: dictionary["ColorSpace"] = name("DeviceGray"); break;
    case 3: dictionary["ColorSpace"] = name("DeviceRGB"); break;
    case 4:
      dictionary["ColorSpace"] = name("DeviceCMYK");
      break;
    // Thrown before addImage(), so a refused image leaves nothing in the file.
    default: throw std::invalid_argument("a JPEG image has 1, 3 or 4 components");
  }
  return addImage(std::move(dictionary), stored.data);
}

// No ColorSpace or BitsPerComponent is given, since a JPXDecode image carries both in its own
// data.
XObjectHandle PdfContext::addJPEG2000Image(std::string_view jp2, int width, int height, bool interpolate) {
  return addImage({{"Width", Value::makeInteger(width)},
                   {"Height", Value::makeInteger(height)},
                   {"Filter", name("JPXDecode")},
                   {"Interpolate", Value::makeBoolean(interpolate)}},
                  jp2);
}

XObjectHandle PdfContext::addEncodedRaster(const ZyvOCRPdfRasterEncoding::Result& encoded, bool interpolate) {
  std::optional<Reference> softMask;
  // The mask goes first because the image dictionary needs its reference.
  if (encoded.softMask) softMask = writer_->addStream(encoded.softMaskDictionary(), *encoded.softMask);
  Value::Dictionary dictionary = encoded.imageDictionary(softMask);
  // The writer sets Length from the bytes it is handed, which for a JPEG are those of storedJpeg()
  // and not encoded.data.
  dictionary.erase("Length");
  dictionary["Interpolate"] = Value::makeBoolean(interpolate);
  if (encoded.format == ZyvOCRPdfRasterEncoding::Result::Format::jpeg) {
    auto stored = ZyvOCRPdfRasterEncoding::storedJpeg(encoded.data);
    dictionary["Filter"] = std::move(stored.filter);
    return addImage(std::move(dictionary), stored.data);
  }
  return addImage(std::move(dictionary), encoded.data);
}

XObjectHandle PdfContext::addRGBAImage(int width, int height, std::span<const std::uint8_t> rgba, bool interpolate) {
  // Rows must be packed without padding: 2 by 3 pixels need exactly 24 bytes. Testing the signs
  // first keeps a negative size from turning huge in the casts.
  if (width < 1 || height < 1 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    throw std::invalid_argument("RGBA image size does not match its samples");
  }
  const std::size_t pixels = rgba.size() / 4;
  std::string rgb(pixels * 3, '\0');
  std::string alpha(pixels, '\0');
  bool opaque = true;
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    opaque = opaque && a == 255;
    alpha[i] = static_cast<char>(a);
    // Back from premultiplied samples to the straight colour PDF images hold.
    for (std::size_t k = 0; k < 3; ++k) {
      // A sample of 64 at alpha 128 stands for the straight value 64 * 255 / 128, or 127.5 before
      // rounding.
      rgb[i * 3 + k] = static_cast<char>(imageio::unpremultiply(rgba[i * 4 + k], static_cast<std::uint8_t>(a)));
    }
  }
  Value::Dictionary dictionary{{"Width", Value::makeInteger(width)},
                               {"Height", Value::makeInteger(height)},
                               {"BitsPerComponent", Value::makeInteger(8)},
                               {"ColorSpace", name("DeviceRGB")},
                               {"Filter", name("FlateDecode")},
                               {"Interpolate", Value::makeBoolean(interpolate)}};
  // One pixel below 255 is enough to need a mask; a fully opaque image is written without one.
  if (!opaque) {
    const Reference mask = writer_->addStream({{"Type", name("XObject")},
                                               {"Subtype", name("Image")},
                                               {"Width", Value::makeInteger(width)},
                                               {"Height", Value::makeInteger(height)},
                                               {"BitsPerComponent", Value::makeInteger(8)},
                                               {"ColorSpace", name("DeviceGray")},
                                               {"Filter", name("FlateDecode")}},
                                              flateCompressed(alpha));
    dictionary["SMask"] = Value::makeReference(mask);
  }
  return addImage(std::move(dictionary), flateCompressed(rgb));
}

void PdfContext::drawImage(const XObjectHandle& image, const base::Rect& rect) {
  const std::string key = resourceName("XObject", image.reference);
  // An image fills the unit square, so the matrix stretches it over the rectangle: 200 by 100 at
  // 10, 20 gives "200 0 0 100 10 20 cm". The q and Q are balanced within this text, so the stack
  // and ctm() need no change.
  emit("q\n" + matrixText({rect.width, 0, 0, rect.height, rect.x, rect.y}) + " cm\n/" + key + " Do\nQ");
}

// The form is drawn in its own coordinates under the current matrix, so any placing has to be done
// with concatCTM() beforehand. Do itself saves and restores the state around a form.
void PdfContext::drawForm(const XObjectHandle& form) {
  const std::string key = resourceName("XObject", form.reference);
  emit("/" + key + " Do");
}

// Answers null for an unknown key. The context keeps ownership, so the pointer is valid only until
// the resource is replaced or the context goes.
DocumentResource* PdfContext::documentResource(const std::string& key) const {
  for (const auto& [name, resource] : resources_) {
    if (name == key) return resource.get();
  }
  return nullptr;
}

DocumentResource& PdfContext::setDocumentResource(const std::string& key, std::unique_ptr<DocumentResource> resource) {
  for (auto& [name, existing] : resources_) {
    if (name == key) {
      // The old resource is destroyed here without its finish() being called, and pointers to it
      // end with it. The new one takes over its place in the order in which close() finishes them.
      existing = std::move(resource);
      return *existing;
    }
  }
  resources_.emplace_back(key, std::move(resource));
  return *resources_.back().second;
}

}  // namespace zyvocr::platform::quartz
