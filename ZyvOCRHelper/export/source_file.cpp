/*
 * Ties the source to one descriptor and the state recorded at opening, which later checks compare
 * against.
 */
#include "ZyvOCRHelper/export/source_file.h"

#include <string>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/fs/fd.h"
#include "platform/pdfkit/document.h"

namespace zyvocr {

SourceFile SourceFile::open(const std::filesystem::path& path) { return open(path, path); }

// Only the first path is opened; the second is kept for messages.
SourceFile SourceFile::open(const std::filesystem::path& opened, const std::filesystem::path& path) {
  base::fs::RegularFile file = platform::pdfkit::openRegularPdfFile(opened);
  // Asked of the descriptor, not the name, so it describes the opened file even if the name now
  // leads elsewhere.
  const auto state = base::fs::fileState(file.fd.get());
  if (!state) {
    throw platform::pdfkit::OpenError(platform::pdfkit::OpenError::Kind::unknown,
                                      "PDF file invalid: " + path.string() + ".");
  }
  return SourceFile(path, std::make_shared<const base::fs::UniqueFd>(std::move(file.fd)), *state);
}

std::filesystem::path SourceFile::openedFileForOtherProcesses() const {
  return base::fs::descriptorPathForOtherProcesses(file_->get());
}

void SourceFile::requireUnchanged() const {
  // A state that can no longer be read compares unequal to the recorded one, so it counts as a
  // change.
  if (base::fs::fileState(file_->get()) != state_) throw HelperError("PDF file invalid: " + path_.string() + ".");
}

}  // namespace zyvocr
