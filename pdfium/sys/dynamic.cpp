/*
 * Tries candidate files for PDFium in turn and resolves the exported names of the first usable one
 * into a table of function pointers. load_default() passes the list from candidate_paths() to
 * load_first(), which has PdfiumBindings::load() build the table and then publishes it through one
 * atomic pointer. Where a library lacks certain names our own layer fills the slots, and some
 * upstream entries are then swapped for ours with the originals kept beside them. pdfium() and
 * loaded() just read the atomic pointer, so a load must succeed before pdfium() is called. A
 * separate mutex guards the candidate list that tests can substitute.
 */
#include "pdfium/sys/dynamic.h"

#include "base/library/runtime_library.h"
#include "base/unicode/convert.h"
#include "pdfium/sys/extensions.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace quorrel::pdfium_sys::dynamic {

using zyvocr::base::library::RuntimeLibrary;

#ifndef ZYV_PDFIUM_BUILD_DIR
#define ZYV_PDFIUM_BUILD_DIR ""
#endif

namespace {

// The one table of the process; filled at most once, never emptied.
std::atomic<const PdfiumBindings*> gBindings{nullptr};

std::optional<std::filesystem::path> executableDir() {
  std::array<char, 4096> buffer{};
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // readlink gives -1 on failure and writes no terminating zero, so the path below is built from
  // the returned length and not from the buffer as a C string.
  if (n <= 0) return std::nullopt;
  std::filesystem::path exe(std::string(buffer.data(), static_cast<std::size_t>(n)));
  if (!exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

PdfiumBindings PdfiumBindings::load(RuntimeLibrary library, std::string path) {
  PdfiumBindings table;
  table.library_ = library;  // closed by the destructor if resolution fails below
  table.path_ = std::move(path);
  std::string reason;
#define QUORREL_PDFIUM_RESOLVE_required(name) \
  if (!library.resolve(table.name, #name, &reason)) throw LoadError(reason);
// An optional slot is a std::optional, which resolve() cannot fill directly, so the pointer goes
// through a local first. A failed lookup leaves the slot empty and records no error.
#define QUORREL_PDFIUM_RESOLVE_optional(name)                         \
  if (PFN_##name entry = nullptr; library.resolve(entry, #name)) table.name = entry;
// The name is recorded only when the library exports it. The slot ends up non-null either way, so
// summary() could not tell the two cases apart from the pointer alone.
#define QUORREL_PDFIUM_RESOLVE_extension(name)            \
  if (library.resolve(table.name, #name)) {               \
    table.extensionsFromLibrary_.emplace_back(#name);     \
  } else {                                                \
    table.name = &extensions::name;                       \
  }
#define QUORREL_PDFIUM_RESOLVE(name, slot, ret, params) QUORREL_PDFIUM_RESOLVE_##slot(name)
  // This runs over the upstream extras too, so a library lacking FPDF_SaveAsCopy, for example, is
  // refused just like one lacking a required entry of the main table. The swaps below must come
  // after this pass, because they compare and save the pointers it has resolved.
  QUORREL_PDFIUM_ALL_ENTRY_POINTS(QUORREL_PDFIUM_RESOLVE)
#undef QUORREL_PDFIUM_RESOLVE
  if (table.FPDFAnnot_GetObjNum == &extensions::FPDFAnnot_GetObjNum) {
    // Our object numbers need to know where each annotation handle came from.
    table.upstreamGetAnnot = std::exchange(table.FPDFPage_GetAnnot, &extensions::FPDFPage_GetAnnot);
    // Getter and close are swapped as a pair, so a handle obtained through our getter also goes
    // back through our close.
    table.upstreamCloseAnnot = std::exchange(table.FPDFPage_CloseAnnot, &extensions::FPDFPage_CloseAnnot);
  }
  if (table.FPDF_StructElement_GetChildObjNum == &extensions::FPDF_StructElement_GetChildObjNum) {
    table.upstreamStructTreeGetForPage =
        std::exchange(table.FPDF_StructTree_GetForPage, &extensions::FPDF_StructTree_GetForPage);
    table.upstreamStructTreeClose = std::exchange(table.FPDF_StructTree_Close, &extensions::FPDF_StructTree_Close);
    table.upstreamStructTreeGetChildAtIndex =
        std::exchange(table.FPDF_StructTree_GetChildAtIndex, &extensions::FPDF_StructTree_GetChildAtIndex);
    table.upstreamStructElementGetChildAtIndex =
        std::exchange(table.FPDF_StructElement_GetChildAtIndex, &extensions::FPDF_StructElement_GetChildAtIndex);
  }
  // Flattening is an optional slot, so it is tested before the dereference below. The exchange
  // replaces the pointer inside the optional, which leaves the slot filled and still counted as
  // bound by the library.
  if (table.FPDFText_GetCharCode == &extensions::FPDFText_GetCharCode && table.FPDFPage_Flatten) {
    table.upstreamFlatten = std::exchange(*table.FPDFPage_Flatten, &extensions::FPDFPage_Flatten);
  }
  if (!table.FPDFPage_GetUserUnit) {
    table.FPDFPage_GetUserUnit = &extensions::FPDFPage_GetUserUnit;
    table.optionalOurs_.emplace_back("FPDFPage_GetUserUnit");
  }
#undef QUORREL_PDFIUM_RESOLVE_extension
#undef QUORREL_PDFIUM_RESOLVE_optional
#undef QUORREL_PDFIUM_RESOLVE_required
  return table;
}

TableSummary PdfiumBindings::summary() const {
  TableSummary summary;
  summary.path = path_;
  const auto ours = [this](const char* name) {
    return std::find(optionalOurs_.begin(), optionalOurs_.end(), name) != optionalOurs_.end();
  };
  const auto fromLibrary = [this](const char* name) {
    return std::find(extensionsFromLibrary_.begin(), extensionsFromLibrary_.end(), name) != extensionsFromLibrary_.end();
  };
#define QUORREL_PDFIUM_COUNT_required(name) summary.requiredBound += name != nullptr ? 1 : 0;
#define QUORREL_PDFIUM_COUNT_optional(name) \
  ++summary.optionalTotal;                  \
  if (ours(#name)) {                        \
    summary.optionalOurs.emplace_back(#name); \
  } else if (name) {                        \
    ++summary.optionalBound;                \
  } else {                                  \
    summary.emptyOptional.emplace_back(#name); \
  }
#define QUORREL_PDFIUM_COUNT_extension(name) ++(fromLibrary(#name) ? summary.extensionsFromLibrary : summary.extensionsOurs);
#define QUORREL_PDFIUM_COUNT(name, slot, ret, params) \
  ++summary.entries;                                  \
  QUORREL_PDFIUM_COUNT_##slot(name)
  QUORREL_PDFIUM_ENTRY_POINTS(QUORREL_PDFIUM_COUNT)
#undef QUORREL_PDFIUM_COUNT
#undef QUORREL_PDFIUM_COUNT_extension
#undef QUORREL_PDFIUM_COUNT_optional
#undef QUORREL_PDFIUM_COUNT_required
  return summary;
}

// The list macro carries over the table's pointers, but the upstream pointers and private members
// are written by hand. A new member of that kind must be added here as well, or it would be lost
// when load_first() moves the finished table to the heap.
PdfiumBindings::PdfiumBindings(PdfiumBindings&& other) noexcept
    :
#define QUORREL_PDFIUM_MOVE(name, slot, ret, params) name(other.name),
      QUORREL_PDFIUM_ALL_ENTRY_POINTS(QUORREL_PDFIUM_MOVE)
#undef QUORREL_PDFIUM_MOVE
          upstreamGetAnnot(other.upstreamGetAnnot),
      upstreamCloseAnnot(other.upstreamCloseAnnot),
      upstreamStructTreeGetForPage(other.upstreamStructTreeGetForPage),
      upstreamStructTreeClose(other.upstreamStructTreeClose),
      upstreamStructTreeGetChildAtIndex(other.upstreamStructTreeGetChildAtIndex),
      upstreamStructElementGetChildAtIndex(other.upstreamStructElementGetChildAtIndex),
      upstreamFlatten(other.upstreamFlatten),
      library_(std::exchange(other.library_, std::nullopt)),
      path_(std::move(other.path_)),
      extensionsFromLibrary_(std::move(other.extensionsFromLibrary_)),
      optionalOurs_(std::move(other.optionalOurs_)) {
}

PdfiumBindings::~PdfiumBindings() {
  if (library_) library_->close();
}

std::optional<std::filesystem::path> self_dir() {
  Dl_info info{};
  void* address = nullptr;
  auto fn = &self_dir;
  // The bytes are copied because C++ does not guarantee a cast from a function pointer to void*.
  // dladdr then reports the image that contains this very function.
  std::memcpy(&address, &fn, sizeof address);
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return std::nullopt;
  std::filesystem::path file(info.dli_fname);
  if (!file.has_parent_path()) return std::nullopt;
  return file.parent_path();
}

namespace {
std::mutex gOverrideLock;
std::optional<std::vector<std::string>> gCandidateOverride;
}  // namespace

testing::ScopedCandidates::ScopedCandidates(std::vector<std::string> candidates) {
  const std::lock_guard<std::mutex> guard(gOverrideLock);
  gCandidateOverride = std::move(candidates);
}

testing::ScopedCandidates::~ScopedCandidates() {
  const std::lock_guard<std::mutex> guard(gOverrideLock);
  gCandidateOverride.reset();
}

std::vector<std::string> candidate_paths() {
  {
    const std::lock_guard<std::mutex> guard(gOverrideLock);
    // The list is returned as a copy made under the lock, so the caller can go through it after
    // the override has been changed or removed.
    if (gCandidateOverride) return *gCandidateOverride;
  }
  std::vector<std::string> candidates;
  // A folder name that is not UTF-8 text is passed over, like an unset variable.
  if (const char* dir = std::getenv("PDFIUM_LIB_PATH"); dir != nullptr && zyvocr::base::unicode::isValidUTF8(dir)) {
    candidates.push_back((std::filesystem::path(dir) / kLibraryFileName).string());
  }
  // A copy beside the program (the npm package ships one beside the add-on) belongs to it and comes
  // before the folder of the build, which exists only on the machine that built it.
  if (auto dir = self_dir()) candidates.push_back((*dir / kLibraryFileName).string());
  // An empty folder adds no candidate. Joined to the file name it would give the bare name, and
  // the loader's own search would then run ahead of the executable's folder.
  if (const std::string built = ZYV_PDFIUM_BUILD_DIR; !built.empty()) {
    candidates.push_back((std::filesystem::path(built) / kLibraryFileName).string());
  }
  if (auto dir = executableDir()) candidates.push_back((*dir / kLibraryFileName).string());
  candidates.emplace_back(kLibraryFileName);
  return candidates;
}

std::optional<std::string> load_default() {
  if (gBindings.load(std::memory_order_acquire) != nullptr) return std::nullopt;
  return load_first(candidate_paths());
}

std::optional<std::string> load_first(const std::vector<std::string>& candidates) {
  if (gBindings.load(std::memory_order_acquire) != nullptr) return std::nullopt;
  std::string lastError = "no candidate";
  for (const std::string& candidate : candidates) {
    // RTLD_DEEPBIND is left out on purpose: the sanitizers refuse it, and PDFium renders correctly
    // with the system's FreeType.
    std::string reason;
    auto library = RuntimeLibrary::open(candidate, RuntimeLibrary::Binding::lazy, &reason);
    if (!library) {
      lastError = candidate + ": " + reason;
      continue;
    }
    try {
      // If resolution throws, load()'s local table has already closed the library by the time the
      // handler below runs, and the loop goes on to the next candidate.
      auto table = std::make_unique<PdfiumBindings>(PdfiumBindings::load(*library, candidate));
      const PdfiumBindings* expected = nullptr;
      // Two threads may both reach this point. The exchange succeeds for one of them; the other's
      // table is destroyed by its unique_ptr, which closes that thread's handle, and both calls
      // report success. The release half of the ordering makes the filled table visible to the
      // acquire loads elsewhere.
      if (gBindings.compare_exchange_strong(expected, table.get(), std::memory_order_acq_rel)) {
        table.release();  // lives for the rest of the process
      }
      return std::nullopt;
    } catch (const LoadError& e) {
      lastError = "failed to resolve pdfium symbols from " + candidate + ": " + e.what();
    }
  }
  // Every place looked in, so that whoever installed the program can see why none held it.
  std::string places;
  for (const std::string& candidate : candidates) {
    if (!places.empty()) places += ", ";
    places += candidate.find('/') == std::string::npos ? candidate + " (the dynamic loader's own search)" : candidate;
  }
  return "could not find pdfium shared library. Last error: " + lastError + ". Looked for it, in this order, at " +
         (places.empty() ? std::string("no place") : places) +
         "; a folder named by PDFIUM_LIB_PATH is searched before all others. Set PDFIUM_LIB_PATH to the directory "
         "containing " + kLibraryFileName;
}

bool loaded() { return gBindings.load(std::memory_order_acquire) != nullptr; }

const PdfiumBindings& pdfium() {
  const PdfiumBindings* table = gBindings.load(std::memory_order_acquire);
  if (table == nullptr) {
    // There is no table to return a reference to, and calling through a missing one would fail
    // somewhere less clear, so the process stops here with the reason on stderr.
    std::fputs("pdfium not loaded \u2014 call pdfium_sys::dynamic::load_default() first\n", stderr);
    std::abort();
  }
  return *table;
}

}  // namespace quorrel::pdfium_sys::dynamic
