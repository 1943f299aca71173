// qprobe's commands for a page's interactive layer and logical structure.
#pragma once

namespace qprobe {

// qprobe annots|links|forms|struct <file> <page>: the page's annotations, web links, form-field
// widgets, or structure (the flattened nodes, then the element tree with its link annotations).
int interactive(int argc, char** argv);

}  // namespace qprobe
