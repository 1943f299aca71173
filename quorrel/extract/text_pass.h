// The text pass of a page: its text items, with formulas set in TeX math fonts taken out of the
// ordinary text and appended as math items. A page whose fonts include a math font first offers
// every usable character, with its font, size and boxes, and the page's thin bars to the math
// reconstruction; the characters its formulas use are then left out of the character stream.
#pragma once

#include <span>
#include <vector>

#include "pdfium/page.h"
#include "pdfium/page_pictures.h"
#include "quorrel/glyph_resolver/glyph_resolver.h"
#include "quorrel/tex_math/tex_math.h"
#include "quorrel/types/text_item.h"

namespace quorrel::extract {

// The text items of `page`: `viewBox` and `paths` (the page's path objects in viewport space) as
// the page driver has them; `resolver`, `wordBoxes` and `textMetadata` as for the character
// stream. Throws QuorrelError (PDF, OperationFailed) when PDFium cannot build the text page.
std::vector<types::TextItem> text_pass(const pdfium::Page& page, const pdfium::Edges& viewBox,
                                       std::span<const pdfium::PathObject> paths,
                                       const glyph_resolver::GlyphResolver* resolver, bool wordBoxes,
                                       bool textMetadata, const tex_math::TexMath& math = tex_math::default_tex_math());

// A math span as a text item: "$" + TeX + "$" at the span's box, its font size as size and height.
types::TextItem math_item(const tex_math::MathSpan& span);

// The thin horizontal bars of a page that may be fraction bars, from its path objects (inset by
// their stroke width when stroked) and its image boxes: at most 1.2 high and at least 1.5 wide,
// with y measured upward from the bottom of a viewport `viewportHeight` high.
std::vector<tex_math::Rule> page_rules(std::span<const pdfium::PathObject> paths,
                                       std::span<const pdfium::ImageBox> images, float viewportHeight);

// Whether a character at `angle` radians (PDFium's, negative when unknown) stands upright on a page
// turned `pageRotation` quarter turns.
bool is_upright(float angle, int pageRotation);

}  // namespace quorrel::extract
