// One line of text laid out in a font: split into bidirectional runs (ICU) shown in visual order,
// each run split further where a character needs a fallback font, shaped with HarfBuzz, and kept as
// clusters (the glyphs of one piece of text with their total advance). A character no installed
// font has takes one em.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/coretext/font.h"
#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr::platform::coretext {

struct TypographicBounds {
  double width = 0;  // sum of the advances, trailing white space included
  double ascent = 0;
  double descent = 0;
  double leading = 0;
};

class Line {
 public:
  struct Cluster {
    std::u32string text;
    double advance = 0;  // points
    std::shared_ptr<const Font> font;
    std::size_t logicalStart = 0;  // UTF-16 offset of the text in the line
    bool whiteSpace = false;
    bool rightToLeft = false;
  };

  // Ill-formed UTF-8 reads as U+FFFD. Line breaks are not interpreted: split lines first.
  static Line create(std::string_view utf8, std::shared_ptr<const Font> font);

  TypographicBounds typographicBounds() const;
  // The advances of the white space at the line's logical end.
  double trailingWhitespaceWidth() const;
  // Clusters in visual (drawing) order.
  const std::vector<Cluster>& clusters() const { return clusters_; }

  // Shows the line starting at the context's text position under its text matrix, in the current
  // text drawing mode, in the document's glyph-less font with each cluster's real advance. Each
  // cluster lands at its visual place, but right-to-left runs are written in logical order, one
  // cluster a showing, so that readers which keep the written order and readers which reorder each
  // showing both give the text as it reads. The text
  // position ends after the line.
  void draw(quartz::PdfContext& context) const;

 private:
  std::shared_ptr<const Font> font_;
  std::vector<Cluster> clusters_;
};

}  // namespace zyvocr::platform::coretext
