#include "pdfium/library.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <sys/stat.h>

#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/fs/system_path.h"
#include "pdfium/objects.h"
#include "pdfium/sys/dynamic.h"
#include "pdfium/user_unit.h"

namespace quorrel::pdfium {

namespace detail {
struct FileAccess {
  zyvocr::base::fs::UniqueFd fd;
  FPDF_FILEACCESS access{};
  // Bytes handed to PDFium so far (it reads under the PDFium lock only).
  std::uint64_t bytesRead = 0;
};
}  // namespace detail

using pdfium_sys::dynamic::pdfium;

namespace {

std::mutex& pdfiumLock() {
  static std::mutex lock;
  return lock;
}

std::once_flag gInitOnce;

std::atomic<testing::LockObserver> gLockObserver{nullptr};

void tellLockObserver(bool held) {
  if (const testing::LockObserver observer = gLockObserver.load()) observer(held);
}

bool containsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Answers PDFium's reads of a file from one descriptor opened before the load. PDFium takes the
// length it is told as the file's for good and stops the process (a CHECK) when a read of a stream
// it has found fails, so a file cut short while it is read (truncated in place) would kill the
// process. Bytes the file no longer has are read as zeros instead, which PDFium reports as a
// damaged object; callers that must notice a changed file compare the file's state themselves.
int readBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
  auto* file = static_cast<detail::FileAccess*>(param);
  file->bytesRead += size;
  std::size_t done = 0;
  (void)zyvocr::base::fs::readAt(file->fd.get(), position, reinterpret_cast<char*>(buffer), size, done);
  std::fill(buffer + done, buffer + size, static_cast<unsigned char>(0));
  return 1;
}

// A blocking open of a FIFO without a writer, or of a device, would hold
// the open (and the process-wide lock) forever. Only a regular file reaches it: a missing path
// or a folder is not found, anything else is no PDF.
zyvocr::base::fs::RegularFile openRegular(const std::string& path) {
  try {
    return zyvocr::base::fs::openRegularFile(path);
  } catch (const zyvocr::base::fs::FileError& error) {
    if (error.posixErrno() == EINVAL) throw PdfiumError(PdfiumError::Kind::InvalidFormat);
    throw PdfiumError(PdfiumError::Kind::FileNotFound);
  }
}

const char* passwordArgument(const std::optional<std::string>& password) {
  if (!password) return nullptr;
  if (containsNul(*password)) throw PdfiumError(PdfiumError::Kind::OperationFailed);
  return password->c_str();
}

// PDFium reports a missing password and a wrong one alike; whether one was given tells them apart.
[[noreturn]] void throwLastError(const std::optional<std::string>& password) {
  const PdfiumError::Kind kind = PdfiumError::fromLastError(pdfium().FPDF_GetLastError());
  if (kind == PdfiumError::Kind::PasswordRequired && password) throw PdfiumError(PdfiumError::Kind::IncorrectPassword);
  throw PdfiumError(kind);
}

// The whole open file, read at positions from its start (the descriptor's offset stays as it is).
std::optional<std::string> readWholeFile(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  std::string bytes;
  if (zyvocr::base::fs::readAt(fd, 0, static_cast<std::size_t>(info.st_size), bytes) != 0) return std::nullopt;
  return bytes;
}

// Tolerance of a page size match: a ten-thousandth of the larger value plus half a point.
float tolerance(float a, float b) { return 0.0001F * std::fmax(std::fabs(a), std::fabs(b)) + 0.5F; }
bool near(float a, float b) { return std::fabs(a - b) <= tolerance(a, b); }

std::vector<float> pageUserUnits(FPDF_DOCUMENT document, std::string_view bytes) {
  const auto boxes = user_unit::scan_user_units(bytes);
  if (boxes.empty()) return {};
  const int count = std::max(0, pdfium().FPDF_GetPageCount(document));
  std::vector<float> units(static_cast<std::size_t>(count), 1.0F);
  for (int index = 0; index < count; ++index) {
    FS_SIZEF size{};
    if (pdfium().FPDF_GetPageSizeByIndexF(document, index, &size) == 0) continue;
    for (const auto& box : boxes) {
      const bool upright = near(size.width, box.width) && near(size.height, box.height);
      const bool turned = near(size.width, box.height) && near(size.height, box.width);
      if (upright || turned) {
        units[static_cast<std::size_t>(index)] = box.unit;
        break;
      }
    }
  }
  return units;
}

}  // namespace

Library Library::try_init() {
  // The search runs before the lock: it is thread-safe on its own and fills the table once.
  if (pdfium_sys::dynamic::load_default().has_value()) throw PdfiumError(PdfiumError::Kind::LibraryUnavailable);
  std::unique_lock<std::mutex> guard(pdfiumLock());
  std::call_once(gInitOnce, [] { pdfium().FPDF_InitLibrary(); });
  return Library(std::move(guard));
}

Library::Library(std::unique_lock<std::mutex> guard) : guard_(std::move(guard)) { tellLockObserver(true); }

Library::~Library() {
  if (guard_.owns_lock()) tellLockObserver(false);
}

void testing::set_lock_observer(LockObserver observer) { gLockObserver.store(observer); }

Library Library::init() {
  // The search's own text says where the library was looked for; try_init keeps only the kind.
  if (const auto error = pdfium_sys::dynamic::load_default()) {
    throw LibraryInitFailure("failed to load pdfium shared library: " + *error);
  }
  try {
    return try_init();
  } catch (const PdfiumError& e) {
    throw LibraryInitFailure("failed to load pdfium shared library: " + std::string(PdfiumError::name(e.kind())));
  }
}

Document Library::load_document(const std::string& path, const std::optional<std::string>& password) const {
  if (containsNul(path)) throw PdfiumError(PdfiumError::Kind::FileNotFound);
  const char* passwordText = passwordArgument(password);
  // PDFium reads the file through the descriptor opened and checked here, never by its name.
  auto file = std::make_shared<detail::FileAccess>();
  std::uint64_t size = 0;
  {
    zyvocr::base::fs::RegularFile opened = openRegular(path);
    file->fd = std::move(opened.fd);
    size = static_cast<std::uint64_t>(opened.size);
  }
  file->access.m_FileLen = static_cast<unsigned long>(size);
  file->access.m_GetBlock = readBlock;
  file->access.m_Param = file.get();
  FPDF_DOCUMENT handle = pdfium().FPDF_LoadCustomDocument(&file->access, passwordText);
  if (handle == nullptr) throwLastError(password);
  Document document(std::move(file), handle);  // closes the handle if anything below throws
  // Everything else read of the file goes through the same descriptor: a file renamed over the
  // path meanwhile is never mixed in.
  const int fd = document.file_->fd.get();
  objects::register_source(handle, objects::Source{fd, {}});
  document.userUnitPossible_ = user_unit::file_may_hold_user_unit(fd);
  std::vector<float> userUnits;
  if (!detail::userUnitEntry() && document.userUnitPossible_ && user_unit::file_mentions_user_unit(fd)) {
    if (const auto bytes = readWholeFile(fd)) userUnits = page_user_units(handle, *bytes);
  }
  document.userUnits_ = std::move(userUnits);
  document.formType_ = pdfium().FPDF_GetFormType(handle);
  document.password_ = password;
  return document;
}

std::uint64_t Document::bytes_read() const { return file_ ? file_->bytesRead : 0; }

Document Library::load_document_from_bytes(std::string_view bytes, const std::optional<std::string>& password) const {
  return open_bytes(bytes, password);
}

Document Library::open_bytes(std::string_view bytes, const std::optional<std::string>& password) {
  const char* passwordText = passwordArgument(password);
  // PDFium's 32-bit size entry point cannot describe 2 GiB or more; a cut-down size would make it
  // read the wrong length, so those documents go through the 64-bit one.
  FPDF_DOCUMENT handle =
      bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())
          ? pdfium().FPDF_LoadMemDocument64(bytes.data(), bytes.size(), passwordText)
          : pdfium().FPDF_LoadMemDocument(bytes.data(), static_cast<int>(bytes.size()), passwordText);
  if (handle == nullptr) throwLastError(password);
  Document document(handle, {}, 0);
  objects::register_source(handle, objects::Source{-1, bytes});
  document.userUnitPossible_ = user_unit::bytes_may_hold_user_unit(bytes);
  if (!detail::userUnitEntry()) document.userUnits_ = pageUserUnits(handle, bytes);
  document.formType_ = pdfium().FPDF_GetFormType(handle);
  document.password_ = password;
  return document;
}

std::vector<float> Library::page_user_units(FPDF_DOCUMENT document, std::string_view bytes) const {
  return pageUserUnits(document, bytes);
}

}  // namespace quorrel::pdfium
