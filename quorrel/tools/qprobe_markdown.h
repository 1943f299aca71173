// qprobe's Markdown command: a document's pages as the parser's Markdown output shows them.
#pragma once

namespace qprobe {

// qprobe markdown <file> [--pages N,N,...] [--keep-headers-footers] [--images off]: the pages (or
// those listed) extracted, projected, classified with the document's signals and outline, and
// rendered, joined by a line of five hyphens between blank lines. A document that does not open:
// the message on standard error, nothing on standard output, exit status 1.
int markdown(int argc, char** argv);

}  // namespace qprobe
