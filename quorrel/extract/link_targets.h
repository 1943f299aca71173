// Web-link targets laid onto the text they cover. A link annotation often covers a few words of a
// run that holds a whole line, so targets go onto the run's words: Markdown links exactly the
// words under each link, and the run itself carries a target only when all its words share it.
#pragma once

#include <vector>

#include "pdfium/annotations.h"
#include "quorrel/types/text_item.h"

namespace quorrel::extract {

// For each link in order: the words whose centre lies inside its box (edges included) get its
// target unless they have one already, provided the box is at most 1.8 times as tall as the
// median height of those words (the element at count / 2 of the ascending heights); a taller box
// covers more than the text it links and is ignored. A run without word boxes counts as one word
// with its own box. A run whose words all got the same target (and that has none yet) takes it
// as its `linkUrl`.
void apply_link_targets(std::vector<types::TextItem>& items, const std::vector<pdfium::PdfLink>& links);

}  // namespace quorrel::extract
