#include "ZyvOCRHelper/export/source_text_soundness.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "pdfium/page.h"
#include "quorrel/extract/page_text_items.h"
#include "quorrel/ocr_merge/garbled_scope.h"
#include "quorrel/ocr_merge/page_complexity.h"

namespace zyvocr {

namespace {
// The share of a page's text the parse may refuse to count before its layer is no longer sound; the
// same share of flagged characters marks a page as garbled there.
constexpr std::uint64_t kMostUncountedPercent = 15;
}  // namespace

bool sourcePageTextIsSound(const platform::pdfkit::Page& page) {
  bool sound = false;
  try {
    page.readEnginePage([&](const quorrel::pdfium::Document& document, int index,
                            const quorrel::pdfium::Page& enginePage) {
      namespace pdfium = quorrel::pdfium;
      // The same items a parse of the page judges, form widgets' text included, read through its
      // page driver's own road.
      const pdfium::Edges viewBox = enginePage.view_box_or_size();
      const std::vector<pdfium::PathObject> paths = enginePage.path_objects(viewBox);
      const auto items = quorrel::extract::page_text_items(document, index, enginePage, viewBox, paths, {}).items;
      // Sound: nothing garbled by the parse's measure, and (as its triage counts text) at most a
      // small share of the text in items flagged as unmapped or garbage.
      std::uint64_t total = 0;
      for (const auto& item : items) total += item.text.size();
      const std::uint64_t counted = quorrel::ocr_merge::counted_text(items).bytes;
      sound = counted > 0 && (total - counted) * 100 <= total * kMostUncountedPercent &&
              !quorrel::ocr_merge::page_is_garbled(items);
    });
  } catch (const std::exception&) {
    return false;  // text that cannot be read is no layer to keep
  }
  return sound;
}

}  // namespace zyvocr
