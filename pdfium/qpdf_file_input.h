// qpdf reading an open file through positioned reads and a block cache, instead of its own
// stdio reader: qpdf refills a 128-byte buffer per token run and seeks before each, which through
// stdio costs a seek and a 4 KiB read system call every few tokens, so reading a long document's
// page tree or a long /Parent chain spent most of its time in the kernel. Reads never move the
// descriptor's offset, so the descriptor can be shared with other readers of the file, and a file
// cut short underneath reads as ending early (qpdf reports it) rather than faulting. Kept to
// C++17: qpdf's sources include it.
#pragma once

#include <string>

class QPDF;

namespace quorrel::pdfium {

// Has `qpdf` process the open file `fd` (duplicated: the caller keeps its own), naming it `name`
// in qpdf's messages. Throws what qpdf throws, and std::runtime_error when the file cannot be read.
void process_descriptor(QPDF& qpdf, int fd, const std::string& name, const char* password = nullptr);

}  // namespace quorrel::pdfium
