// qprobe's projection commands: a page's text as grid projection and the reading order see it.
#pragma once

namespace qprobe {

// qprobe grid|lines|regions <file> <page>: the page's grid text; its projected lines in reading
// order (text, box, font size, style flags, direction, anchor, region path); or its region tree.
// The page's text items are projected as the parser does it, without figure and table
// rectangles.
int projection(int argc, char** argv);

}  // namespace qprobe
