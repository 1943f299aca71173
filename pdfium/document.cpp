/*
 * Serves document-level reads through the PDFium function table and guards page loading with size
 * limits. page() first asks page_load_limit, which measures the page through the objects helpers,
 * and only then lets PDFium load it and registers the handle with the probe. Flattening runs in a
 * lazily made second document, the companion, so that this one keeps its annotations. The other
 * reads copy PDFium's answers into standard types and mostly report a missing value as nullopt.
 */
#include "pdfium/document.h"

#include <atomic>
#include <cmath>
#include <unordered_set>

#include "base/unicode/convert.h"
#include "pdfium/error.h"
#include "pdfium/library.h"
#include "pdfium/objects.h"
#include "pdfium/probe.h"
#include "pdfium/wide_text.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

namespace {

// A count, not a flag, so that scopes can nest: with two alive it is 2, and ending one leaves 1,
// which still hides the entry.
std::atomic<int> gHideUserUnitEntry{0};

// The outline walk gives up after this many entries: a guard against outlines that are cyclic in
// ways a visited set cannot see (PDFium hands out the same dictionary for the same bookmark, so
// ordinary cycles end at the set).
constexpr std::size_t kMaxOutlineEntries = 1'000'000;

}  // namespace

// The probe is told first, while the handle still names an open document; after the close it is
// only a dangling value.
void detail::CloseDocument::operator()(FPDF_DOCUMENT document) const {
  probe::forget_document(document);
  pdfium().FPDF_CloseDocument(document);
}
// Defined here because Document is still incomplete where the header declares Companion, and
// deleting the unique_ptr needs the full type. Members go in reverse order, so the document closes
// before its bytes are freed.
detail::Companion::~Companion() = default;

void detail::ExitFormFillEnvironment::operator()(FPDF_FORMHANDLE form) const {
  pdfium().FPDFDOC_ExitFormFillEnvironment(form);
}

testing::ScopedNoUserUnitEntry::ScopedNoUserUnitEntry() { ++gHideUserUnitEntry; }
testing::ScopedNoUserUnitEntry::~ScopedNoUserUnitEntry() { --gHideUserUnitEntry; }

std::optional<pdfium_sys::dynamic::PFN_FPDFPage_GetUserUnit> detail::userUnitEntry() {
  if (gHideUserUnitEntry.load() > 0) return std::nullopt;
  return pdfium().FPDFPage_GetUserUnit;
}

int Document::page_count() const { return pdfium().FPDF_GetPageCount(handle_.get()); }

void Document::changed() const { probe::document_changed(handle_.get()); }

std::string page_content_too_large_message(int index, std::string_view where) {
  return page_limit_message(PageLimit::contentBytes, index, where);
}

namespace {

// Whether PDFium finds page `index`: one it cannot find is reported as not found, not as past a
// limit. Asked only of a page past one, as PDFium makes a page object to answer (its size reads no
// content).
bool pageExists(FPDF_DOCUMENT document, int index) {
  FS_SIZEF size{};
  return pdfium().FPDF_GetPageSizeByIndexF(document, index, &size) != 0;
}

}  // namespace

// Tests the page's content size first and asks for the wider cost only when that passes. The
// comparisons are strict, so a page exactly at a limit is accepted, and a page whose cost cannot
// be worked out counts as within the limits.
std::optional<PageLimit> Document::page_load_limit(int index) const {
  std::optional<PageLimit> passed;
  if (objects::page_content_exceeds(handle_.get(), index, kMaxPageContentBytes)) {
    passed = PageLimit::contentBytes;
  } else if (const auto cost = objects::page_cost(handle_.get(), index)) {
    // Form uses are tested before bytes, so a page past both is reported as formUses.
    if (cost->formUses > kMaxPageFormUses) passed = PageLimit::formUses;
    else if (cost->loadBytes > kMaxPageContentBytes) passed = PageLimit::contentBytes;
  }
  // With none returned for a missing page, page() goes on to FPDF_LoadPage and throws the plain
  // PageNotFound there.
  if (passed && !pageExists(handle_.get(), index)) return std::nullopt;
  return passed;
}

std::optional<PageLimit> Document::page_drawing_limit(int index) const { return detail::drawingLimit(handle_.get(), index); }

bool Document::page_text_too_long(int index) const { return detail::textTooLong(handle_.get(), index); }

// Runs are tested before bytes, so a page past both reports drawingRuns. No cost means no limit is
// reported.
std::optional<PageLimit> detail::drawingLimit(FPDF_DOCUMENT document, int index) {
  const auto cost = objects::page_cost(document, index);
  if (!cost) return std::nullopt;
  if (cost->drawingRuns > kMaxPageDrawingRuns) return PageLimit::drawingRuns;
  if (cost->drawnBytes > kMaxPageContentBytes) return PageLimit::contentBytes;
  return std::nullopt;
}

bool detail::textTooLong(FPDF_DOCUMENT document, int index) {
  const auto cost = objects::page_cost(document, index);
  return cost && cost->textCharacters > kMaxPageTextCharacters;
}

// The error carries the kind PageNotFound, so a caller that looks only at the kind treats an
// oversized page like one that cannot be loaded.
void Document::require_bounded_content(int index) const {
  if (const auto limit = page_load_limit(index)) throw PageLimitError(PdfiumError::Kind::PageNotFound, *limit, index);
}

Page Document::page(int index) const {
  if (index < 0) throw PdfiumError(PdfiumError::Kind::PageNotFound);
  // Must come before FPDF_LoadPage, since loading is the work the limits are meant to bound.
  require_bounded_content(index);
  FPDF_PAGE handle = pdfium().FPDF_LoadPage(handle_.get(), index);
  if (handle == nullptr) throw PdfiumError(PdfiumError::Kind::PageNotFound);
  probe::register_page(handle, handle_.get(), index);
  if (!userUnitPossible_) return Page(handle, handle_.get(), index, 1.0F, nullptr);  // no page has a /UserUnit
  // The unit comes from one of three places: fixed at 1 above, asked of PDFium through this entry,
  // or taken from the recovered list below. Here the unit is passed as nullopt along with the
  // entry.
  if (const auto entry = detail::userUnitEntry()) return Page(handle, handle_.get(), index, std::nullopt, *entry);
  // Pages beyond the recovered list get unit 1: with two stored units, index 5 yields 1.
  const float unit = static_cast<std::size_t>(index) < userUnits_.size() ? userUnits_[static_cast<std::size_t>(index)] : 1;
  return Page(handle, handle_.get(), index, unit, nullptr);
}

// Builds the copy once and returns the cached one afterwards. companion_ is set only after the
// copy has opened, so a failure leaves it null and the next call starts again.
const Document& Document::companion_document() const {
  if (companion_) return *companion_->document;
  auto saved = probe::saved_copy(handle_.get());
  if (!saved) throw PdfiumError(PdfiumError::Kind::OperationFailed);
  auto companion = std::make_unique<detail::Companion>();
  // The bytes move into their final home before the document opens over them. Companion sits on
  // the heap, so moving the unique_ptr later does not shift them.
  companion->bytes = std::move(*saved);
  try {
    companion->document = std::make_unique<Document>(Library::open_bytes(companion->bytes, std::nullopt));
  } catch (const PdfiumError& e) {
    // The copy is first opened without a password. Only a PasswordRequired error with a stored
    // password leads to a second try; every other failure passes on unchanged.
    if (e.kind() != PdfiumError::Kind::PasswordRequired || !password_) throw;
    companion->document = std::make_unique<Document>(Library::open_bytes(companion->bytes, password_));
  }
  companion_ = std::move(companion);
  return *companion_->document;
}

// Looks for a widget in this document's page, then flattens the same page in the companion and
// loads it again, so the returned page is built from the changed content.
std::optional<Page> Document::flatten_form_widgets(int index) const {
  constexpr int kWidget = 20;  // FPDF_ANNOT_WIDGET
  if (index < 0) throw PdfiumError(PdfiumError::Kind::PageNotFound);
  const auto& api = pdfium();
  require_bounded_content(index);
  // Only a page with widgets is worth a copy of the document.
  FPDF_PAGE page = api.FPDF_LoadPage(handle_.get(), index);
  if (page == nullptr) throw PdfiumError(PdfiumError::Kind::PageNotFound);
  bool hasWidget = false;
  const int annotations = api.FPDFPage_GetAnnotCount(page);
  // Stops at the first widget. Each annotation handle that was obtained is closed within its own
  // turn, and a null one is skipped.
  for (int i = 0; i < annotations && !hasWidget; ++i) {
    if (FPDF_ANNOTATION annotation = api.FPDFPage_GetAnnot(page, i)) {
      hasWidget = api.FPDFAnnot_GetSubtype(annotation) == kWidget;
      api.FPDFPage_CloseAnnot(annotation);
    }
  }
  // This page is a raw handle with no owner, so it has to be closed before either way out below.
  api.FPDF_ClosePage(page);
  if (!hasWidget) return std::nullopt;

  const Document& companion = companion_document();
  {
    // The inner block ends this Page's life before changed() is called and the page is loaded
    // anew.
    Page flattened = companion.page(index);
    if (!flattened.flatten_form_widgets_for_display()) return std::nullopt;
  }
  // The content changed: the character-code probe and the object reads follow the new page. The
  // page's limits stay those of this document's page, which the copy no longer counts.
  companion.changed();
  Page flattened = companion.page(index);
  flattened.limitsDocument_ = handle_.get();
  return flattened;
}

std::optional<std::string> Document::page_label(int index) const {
  if (index < 0) return std::nullopt;
  auto label = wide_text::read(
      [&](FPDF_WCHAR* buffer, unsigned long length) {
        return pdfium().FPDF_GetPageLabel(handle_.get(), index, buffer, length);
      },
      {.minimum = 4});
  // An empty label is treated the same as no label.
  if (label && label->empty()) return std::nullopt;
  return label;
}

std::optional<std::string> Document::meta_text(std::string_view tag) const {
  // c_str() below would end at an embedded NUL, so a tag of "Title", NUL and more text would
  // silently read "Title".
  if (tag.find('\0') != std::string_view::npos) return std::nullopt;
  // A string_view need not end in NUL, and PDFium needs a C string, hence the copy.
  const std::string key(tag);
  return wide_text::read(
      [&](FPDF_WCHAR* buffer, unsigned long length) {
        return pdfium().FPDF_GetMetaText(handle_.get(), key.c_str(), buffer, length);
      });
}

unsigned long Document::permissions() const { return pdfium().FPDF_GetDocPermissions(handle_.get()); }

int Document::security_handler_revision() const { return pdfium().FPDF_GetSecurityHandlerRevision(handle_.get()); }

std::optional<int> Document::file_version() const {
  int version = 0;
  if (pdfium().FPDF_GetFileVersion(handle_.get(), &version) == 0) return std::nullopt;
  return version;
}

// Each string is read with two calls, one for the size and one for the data. A part that cannot be
// read stays nullopt, but its packet is still added, so positions match PDFium's indexes.
std::vector<XfaPacket> Document::xfa_packets() const {
  std::vector<XfaPacket> packets;
  const int count = pdfium().FPDF_GetXFAPacketCount(handle_.get());
  for (int index = 0; index < count; ++index) {
    XfaPacket packet;
    packet.index = index;
    if (const unsigned long n = pdfium().FPDF_GetXFAPacketName(handle_.get(), index, nullptr, 0); n > 0) {
      std::string name(n, '\0');
      const unsigned long m = pdfium().FPDF_GetXFAPacketName(handle_.get(), index, name.data(), n);
      if (m > 0) {
        // Clamped so that a larger second answer cannot lengthen the string past what was filled.
        // The loop below then drops the terminator: "form" plus NUL, 5 bytes, becomes 4.
        name.resize(std::min(n, m));
        while (!name.empty() && name.back() == '\0') name.pop_back();
        packet.name = zyvocr::base::unicode::wellFormedUTF8(std::move(name));
      }
    }
    unsigned long length = 0;
    if (pdfium().FPDF_GetXFAPacketContent(handle_.get(), index, nullptr, 0, &length) != 0 && length > 0) {
      // PDFium copies only into a buffer of exactly the reported size.
      std::string content(length, '\0');
      unsigned long written = 0;
      if (pdfium().FPDF_GetXFAPacketContent(handle_.get(), index, content.data(), length, &written) != 0) {
        content.resize(std::min(length, written));
        packet.content = std::move(content);
      }
    }
    packets.push_back(std::move(packet));
  }
  return packets;
}

// Walks the tree with a stack. For A with children B and C and a sibling D, popping A pushes D and
// then B; B pushes C, and D waits underneath, giving A, B, C, D.
std::vector<OutlineEntry> Document::outline() const {
  std::vector<OutlineEntry> entries;
  const auto& api = pdfium();
  FPDF_DOCUMENT document = handle_.get();
  // An explicit stack of (next sibling to visit, depth) keeps deep outlines off the call stack.
  std::vector<std::pair<FPDF_BOOKMARK, int>> pending;
  std::unordered_set<FPDF_BOOKMARK> visited;
  if (FPDF_BOOKMARK first = api.FPDFBookmark_GetFirstChild(document, nullptr)) pending.emplace_back(first, 1);
  while (!pending.empty() && entries.size() < kMaxOutlineEntries) {
    // Plain variables, not a structured binding: the title reader's lambda captures the bookmark.
    const FPDF_BOOKMARK bookmark = pending.back().first;
    const int depth = pending.back().second;
    pending.pop_back();
    // Siblings and children are pushed without a null check, so the ends of lists are dropped
    // here. A repeated bookmark adds nothing to the stack, which is what ends a cycle.
    if (bookmark == nullptr || !visited.insert(bookmark).second) continue;
    OutlineEntry entry;
    entry.title = wide_text::read(
                      [&](FPDF_WCHAR* buffer, unsigned long length) {
                        return api.FPDFBookmark_GetTitle(bookmark, buffer, length);
                      })
                      .value_or("");
    FPDF_DEST dest = api.FPDFBookmark_GetDest(document, bookmark);
    // A bookmark may reach its target through an action instead of a direct destination, so the
    // action is the second choice.
    if (dest == nullptr) {
      if (FPDF_ACTION action = api.FPDFBookmark_GetAction(bookmark)) dest = api.FPDFAction_GetDest(document, action);
    }
    if (dest != nullptr) {
      if (const int page = api.FPDFDest_GetDestPageIndex(document, dest); page >= 0) entry.page_index = page;
      FPDF_BOOL hasX = 0, hasY = 0, hasZoom = 0;
      FS_FLOAT x = 0, y = 0, zoom = 0;
      // A y of 0 is a real position, so hasY decides whether it is stored.
      if (api.FPDFDest_GetLocationInPage(dest, &hasX, &hasY, &hasZoom, &x, &y, &zoom) != 0 && hasY != 0) entry.y = y;
    }
    // Without the cap, depth 256 would become 0 in the 8-bit field.
    entry.depth = static_cast<std::uint8_t>(std::min(depth, 255));
    entries.push_back(std::move(entry));
    // The sibling is visited after this bookmark's whole subtree: push it first.
    pending.emplace_back(api.FPDFBookmark_GetNextSibling(document, bookmark), depth);
    pending.emplace_back(api.FPDFBookmark_GetFirstChild(document, bookmark), std::min(depth + 1, 255));
  }
  return entries;
}

std::optional<SignatureSummary> Document::signature_summary(std::optional<std::uint64_t> fileLength) const {
  const auto& api = pdfium();
  if (!api.FPDF_GetSignatureCount || !api.FPDF_GetSignatureObject || !api.FPDFSignatureObj_GetByteRange) {
    return std::nullopt;
  }
  SignatureSummary summary;
  // PDFium reports failure as a negative count, which becomes 0 here.
  summary.count = std::max(0, (*api.FPDF_GetSignatureCount)(handle_.get()));
  if (!fileLength || summary.count == 0) return summary;
  for (int index = 0; index < summary.count; ++index) {
    FPDF_SIGNATURE signature = (*api.FPDF_GetSignatureObject)(handle_.get(), index);
    if (signature == nullptr) continue;
    int range[8] = {};
    const unsigned long n = (*api.FPDFSignatureObj_GetByteRange)(signature, range, 8);
    // The value returned is the number of integers the range has, which can exceed the 8 offered;
    // such a signature is skipped, as is one without a full pair.
    if (n < 2 || n > 8) continue;
    const std::int64_t offset = range[n - 2];
    const std::int64_t length = range[n - 1];
    // Only the last offset and length pair is tested: 0, 1000, 3000, 500 ends at 3500, which
    // reaches the end of a 3500-byte file. The 64-bit sum cannot overflow for two ints.
    const bool reaches = offset >= 0 && length >= 0 && static_cast<std::uint64_t>(offset + length) >= *fileLength;
    // The first usable signature sets the value, and one that falls short makes it false for good.
    // If none is usable it stays nullopt.
    summary.byte_range_reaches_eof = summary.byte_range_reaches_eof.value_or(true) && reaches;
  }
  return summary;
}

std::optional<FormEnvironment> Document::form_environment() const {
  if (pdfium().FPDF_GetFormType(handle_.get()) == 0) return std::nullopt;
  // Held on the heap so that its address stays the same when the FormEnvironment is moved, as
  // PDFium keeps the pointer. make_unique zeroes the struct, so the fields not set here are null
  // or 0.
  auto info = std::make_unique<FPDF_FORMFILLINFO>();
  info->version = 1;
  FPDF_FORMHANDLE form = pdfium().FPDFDOC_InitFormFillEnvironment(handle_.get(), info.get());
  if (form == nullptr) return std::nullopt;
  return FormEnvironment(std::move(info), form);
}

void FormEnvironment::run_document_actions() const {
  pdfium().FORM_DoDocumentJSAction(handle_.get());
  pdfium().FORM_DoDocumentOpenAction(handle_.get());
}

}  // namespace quorrel::pdfium
