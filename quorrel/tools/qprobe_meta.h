// qprobe's meta command: the raw-file forensics of a PDF.
#pragma once

namespace qprobe {

// qprobe meta <file> [--set password=TEXT]: each field of the document's metadata on a line of its
// own, "NAME VALUE" or "NAME absent", in record order; the XMP text follows its line, each of its
// lines after "| ".
int meta(int argc, char** argv);

}  // namespace qprobe
