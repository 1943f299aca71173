#include "platform/pdfkit/page_boxes.h"

#include <cmath>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "base/fs/system_path.h"
#include "pdfium/page_tree_depth.h"
#include "pdfium/qpdf_file_input.h"

namespace zyvocr::platform::pdfkit {

struct PageBoxReader::State {
  std::shared_ptr<QPDF> pdf;
  std::shared_ptr<const std::vector<QPDFObjGen>> pages;
};

PageBoxReader::PageBoxReader(std::filesystem::path path) : path_(std::move(path)) {}
PageBoxReader::PageBoxReader(std::shared_ptr<QPDF> reader, std::shared_ptr<const std::vector<QPDFObjGen>> pages)
    : state_(std::make_unique<State>()) {
  state_->pdf = std::move(reader);
  state_->pages = std::move(pages);
}
PageBoxReader::~PageBoxReader() = default;

std::optional<base::Rect> PageBoxReader::mediaBox(int index, int expectedPageCount) {
  if (failed_) return std::nullopt;
  try {
    if (!state_) {
      // Only a regular file: opening anything else could block (openRegularFile throws).
      const zyvocr::base::fs::RegularFile file = zyvocr::base::fs::openRegularFile(path_);
      auto state = std::make_unique<State>();
      state->pdf = std::make_shared<QPDF>();
      state->pdf->setSuppressWarnings(true);
      quorrel::pdfium::process_descriptor(*state->pdf, file.fd.get(), path_.string());
      if (quorrel::pdfium::pages_within_depth(*state->pdf) == nullptr) {
        failed_ = true;
        return std::nullopt;
      }
      state_ = std::move(state);
    }
    // The reader keeps its list of pages; asking again copies nothing.
    const std::size_t count = state_->pages ? state_->pages->size() : state_->pdf->getAllPages().size();
    // A file the two readers see differently is left to PDFium's reading.
    if (static_cast<int>(count) != expectedPageCount || index < 0 || index >= expectedPageCount) {
      return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(index);
    QPDFObjectHandle page = state_->pages ? state_->pdf->getObject((*state_->pages)[at]) : state_->pdf->getAllPages()[at];
    QPDFObjectHandle box = QPDFPageObjectHelper(page).getAttribute("/MediaBox", false);
    if (!box.isArray()) return std::nullopt;
    // A box that is not four numbers is empty, as PDFium reads it.
    if (box.getArrayNItems() != 4) return base::Rect{};
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      QPDFObjectHandle item = box.getArrayItem(i);
      if (item.isNumber()) v[i] = item.getNumericValue();
      if (!std::isfinite(v[i])) v[i] = 0;
    }
    return base::Rect{v[0], v[1], v[2] - v[0], v[3] - v[1]};
  } catch (...) {
    failed_ = true;
    state_.reset();
    return std::nullopt;
  }
}

}  // namespace zyvocr::platform::pdfkit
