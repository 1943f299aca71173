// The writer: the source's bytes, unchanged, followed by one incremental update.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <set>
#include <system_error>

#include "base/fs/fd.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/fs/system_path.h"
#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/strict_internal.h"

namespace zyvocr {

namespace {

using namespace pdf_writer::strict;

// The output file from its creation to its completion: every byte written is counted, and unless
// the write is marked complete the file is removed when this object goes away.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path) : path_(path) {
    // Through the file system's gate: a path with a NUL byte is missing there, never a shorter one.
    // The mode the umask leaves, as every other written PDF.
    file_ = base::fs::openPath(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    // If this throws, the destructor does not run, so a file that already existed and made O_EXCL
    // fail is left in place.
    if (!file_) {
      const int code = errno != 0 ? errno : EIO;
      throw std::system_error(code, std::generic_category(), path.string());
    }
  }
  // Runs for a finished file and for an exception after creation alike. The descriptor is closed
  // before the removal, and the removal takes an error_code so that it cannot throw while another
  // exception is unwinding.
  ~OutputFile() {
    file_.reset();
    if (!complete_) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view bytes) {
    const int error = base::fs::writeAll(file_.get(), bytes);
    if (error != 0) throw std::system_error(error, std::generic_category(), path_.string());
    // The file starts empty and is written only here, so this count is also the offset of the next
    // byte. The cross-reference entries depend on that.
    written_ += bytes.size();
  }
  std::uint64_t written() const { return written_; }
  void synchronize() {
    if (::fsync(file_.get()) != 0) {
      // The code is saved first, because the calls that follow may change errno.
      const int error = errno != 0 ? errno : EIO;
      base::fs::noteStorageWriteFailure(error, file_.get());
      throw std::system_error(error, std::generic_category(), path_.string());
    }
  }
  void markComplete() { complete_ = true; }

 private:
  std::filesystem::path path_;
  base::fs::UniqueFd file_;
  std::uint64_t written_ = 0;
  bool complete_ = false;
};

}  // namespace

void ZyvOCRPdfIncrementalDocument::writeReplacingUnicodeMaps(
    const std::map<std::int64_t, std::string>& unicodeMaps, const std::filesystem::path& to,
    const std::optional<std::filesystem::path>& overlayURL, const std::vector<std::size_t>& overlayPageIndexes,
    const CheckCancellation& checkCancellation) {
  if (unicodeMaps.empty()) fail();
  writeChanges(unicodeMaps, to, overlayURL, overlayPageIndexes, {}, checkCancellation);
}

void ZyvOCRPdfIncrementalDocument::writeAppendingOverlays(
    const std::optional<std::filesystem::path>& from, const std::vector<std::size_t>& pageIndexes,
    const std::filesystem::path& to, const std::map<std::size_t, std::string>& sourceContentReplacements,
    const CheckCancellation& checkCancellation) {
  // Either list may be empty, but an update with neither would change nothing.
  if (pageIndexes.empty() && sourceContentReplacements.empty()) fail();
  writeChanges({}, to, from, pageIndexes, sourceContentReplacements, checkCancellation);
}

void ZyvOCRPdfIncrementalDocument::writeChanges(
    const std::map<std::int64_t, std::string>& unicodeMaps, const std::filesystem::path& to,
    const std::optional<std::filesystem::path>& overlayURL, const std::vector<std::size_t>& overlayPageIndexes,
    const std::map<std::size_t, std::string>& sourceContentReplacements,
    const CheckCancellation& checkCancellation) {
  check(checkCancellation);
  // sourceURL_ came from the same function at opening, so both sides are compared in the same
  // form.
  if (base::fs::resolvedStandardPath(to) == sourceURL_) fail();

  for (const auto& [index, bytes] : sourceContentReplacements) {
    if (index >= pages_.size() || bytes.empty() || bytes.size() > Limits::contentReplacementBytes) fail();
  }
  if (unicodeMaps.size() > Limits::unicodeMapReplacements) fail();
  std::size_t mapBytes = 0;
  for (const auto& [number, bytes] : unicodeMaps) {
    mapBytes += bytes.size();
    // Requiring a known map dictionary here also keeps the at() below from throwing.
    if (mapDictionaries_.count(number) == 0 || bytes.empty() || bytes.size() > Limits::unicodeMapBytes) fail();
  }
  if (mapBytes > Limits::allUnicodeMapBytes) fail();

  std::vector<Update> updates;
  for (const auto& [number, bytes] : unicodeMaps) {
    const auto entry = entries_.find(number);
    if (entry == entries_.end()) fail();
    Value::Dictionary dictionary = mapDictionaries_.at(number);
    // The new map is stored uncompressed, so the old encoding keys would misdescribe it.
    dictionary.erase("Filter");
    dictionary.erase("DecodeParms");
    // A direct integer replaces whatever Length was, including a reference to an object that holds
    // the old size.
    dictionary["Length"] = Value::makeInteger(static_cast<std::int64_t>(bytes.size()));
    // The number and generation stay those of the source entry, so existing references to the map
    // now reach the new stream.
    updates.push_back(Update{Reference{number, entry->second.generation}, Value::makeDictionary(std::move(dictionary)), bytes});
  }

  const auto size = trailer_.count("Size") != 0 ? trailer_.at("Size").integer() : std::nullopt;
  if (!size) fail();
  // readXref refuses a table that lists a number at or above Size, so numbering from Size cannot
  // collide. With Size 12, two new objects become 12 and 13, and the new trailer says 14.
  std::int64_t nextNumber = *size;

  const std::set<std::size_t> overlaid(overlayPageIndexes.begin(), overlayPageIndexes.end());
  for (const auto& [index, bytes] : sourceContentReplacements) {
    if (overlaid.count(index) != 0) continue;  // the overlay step puts these bytes between q and Q
    check(checkCancellation);
    const Page& page = pages_[index];
    // Called only for its Failure: a page whose geometry is outside the subset is refused before
    // any file exists.
    zeroOriginMediaBox(page);
    if (nextNumber > Limits::maximumObjectNumber) fail();
    const Reference stream{nextNumber++, 0};
    updates.push_back(Update{stream,
                             Value::makeDictionary({{"Length", Value::makeInteger(static_cast<std::int64_t>(bytes.size()))}}),
                             bytes});
    // An update replaces an object whole, so the page's full dictionary is copied and only
    // Contents changes.
    Value::Dictionary properties = page.properties;
    properties["Contents"] = Value::makeReference(stream);
    updates.push_back(Update{page.reference, Value::makeDictionary(std::move(properties)), std::nullopt});
  }

  if (overlayURL) {
    // Appends to updates and advances nextNumber, which must be final before the trailer's Size is
    // written.
    appendOverlayUpdates(*overlayURL, overlayPageIndexes, sourceContentReplacements, updates, nextNumber,
                         checkCancellation);
  } else if (!overlayPageIndexes.empty()) {
    fail();
  }

  // Created only after the updates are built, so a refusal up to here leaves nothing on disk. Any
  // later exception removes the file through the destructor.
  OutputFile output(to);
  // Copied in slices so that cancellation is noticed between them; substr shortens the last one.
  for (std::size_t offset = 0; offset < data_->size(); offset += Limits::copySliceBytes) {
    check(checkCancellation);
    output.write(std::string_view(*data_).substr(offset, Limits::copySliceBytes));
  }
  // The source may end right after %%EOF, so this keeps the first new object off that line. The
  // byte is counted like any other, so later offsets include it.
  output.write("\n");

  std::stable_sort(updates.begin(), updates.end(),
                   [](const Update& left, const Update& right) { return left.reference.number < right.reference.number; });
  struct XrefEntry {
    Reference reference;
    std::uint64_t offset;
  };
  std::vector<XrefEntry> xref;
  xref.reserve(updates.size());
  std::string buffer;
  for (const Update& update : updates) {
    check(checkCancellation);
    // Taken before the header is written, so the offset points at the first digit of the object
    // number.
    xref.push_back(XrefEntry{update.reference, output.written()});
    buffer = std::to_string(update.reference.number) + " " + std::to_string(update.reference.generation) + " obj\n";
    ZyvOCRPdfSyntax::serialize(update.value, buffer);
    output.write(buffer);
    if (update.stream) {
      output.write("\nstream\n");
      output.write(*update.stream);
      // The line break before endstream is not part of the data and is not counted in Length.
      output.write("\nendstream");
    }
    output.write("\nendobj\n");
  }

  check(checkCancellation);
  // Nothing is written between here and the buffer holding the table, so this is where its xref
  // keyword lands.
  const std::uint64_t xrefStart = output.written();
  buffer = "xref\n";
  for (const XrefEntry& entry : xref) {
    if (entry.offset > static_cast<std::uint64_t>(Limits::maximumXrefOffset)) fail();
    char line[32];
    // A classic entry is exactly 20 bytes, which the offset bound above protects because %010 only
    // sets a minimum width. Object 7 at offset 1234, generation 0, gives "7 1" and then
    // "0000001234 00000 n " with its newline.
    std::snprintf(line, sizeof line, "%010" PRIu64 " %05d n \n", entry.offset,
                  static_cast<int>(entry.reference.generation));
    buffer += std::to_string(entry.reference.number) + " 1\n" + line;
  }
  Value::Dictionary trailer = trailer_;
  // The source was copied from byte 0, so its table is still at xrefOffset_ and a reader finds the
  // unchanged objects through it.
  trailer["Prev"] = Value::makeInteger(xrefOffset_);
  trailer["Size"] = Value::makeInteger(nextNumber);
  buffer += "trailer\n";
  ZyvOCRPdfSyntax::serialize(Value::makeDictionary(std::move(trailer)), buffer);
  buffer += "\nstartxref\n" + std::to_string(xrefStart) + "\n%%EOF\n";
  output.write(buffer);

  // The last point at which cancelling still removes the output.
  check(checkCancellation);
  output.synchronize();
  // Must follow the sync: if fsync fails, the file is still incomplete and gets removed.
  output.markComplete();
}

}  // namespace zyvocr
