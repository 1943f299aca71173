// The strict reader: opening a source file, the classic cross-reference table and trailer, object
// access and stream decoding.
#include "ZyvOCRHelper/pdf-writer/incremental_document.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/fs/system_path.h"
#include "ZyvOCRHelper/pdf-writer/strict_internal.h"

namespace zyvocr {

namespace {

using namespace pdf_writer::strict;
using ZyvOCRPdfSyntax::Failure;
using ZyvOCRPdfSyntax::Parser;

[[noreturn]] void throwErrno(const std::filesystem::path& path) {
  const int code = errno != 0 ? errno : EIO;
  throw std::system_error(code, std::generic_category(), path.string());
}

// One zlib stream inflated whole, or a failure: damage, bytes after its end, an empty result, or
// more than `maximumSize` bytes. Inflated bytes land in pieces of 64 KiB allocated as they arrive,
// so what a stream claims costs nothing until its data is really there; every input byte is
// inflated once and every output byte copied once, into a string of its final size.
std::string inflated(std::string_view raw, std::size_t maximumSize) {
  constexpr std::size_t step = 65'536;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) fail();
  struct End {
    z_stream* stream;
    ~End() { inflateEnd(stream); }
  } end{&stream};
  // zlib counts in 32-bit units; the strict reader's streams are far below that.
  if (raw.size() > std::numeric_limits<uInt>::max()) fail();
  stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(raw.data()));
  stream.avail_in = static_cast<uInt>(raw.size());
  struct Piece {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };
  std::vector<Piece> pieces;
  std::size_t total = 0;
  while (true) {
    // One byte past the bound tells a stream of exactly maximumSize bytes from a longer one.
    const std::size_t room = std::min(step, maximumSize + 1 - total);
    Piece& piece = pieces.emplace_back(Piece{std::make_unique_for_overwrite<char[]>(room), 0});
    stream.next_out = reinterpret_cast<Bytef*>(piece.bytes.get());
    stream.avail_out = static_cast<uInt>(room);
    const int status = inflate(&stream, Z_NO_FLUSH);
    piece.size = room - stream.avail_out;
    total += piece.size;
    if (total > maximumSize) fail();
    if (status == Z_STREAM_END) break;
    // Z_BUF_ERROR with input left and room used up is the only way to need another round; with no
    // input left the stream is cut short.
    const bool progressed = status == Z_OK || (status == Z_BUF_ERROR && stream.avail_out == 0);
    if (!progressed || (stream.avail_in == 0 && stream.avail_out != 0)) fail();
  }
  if (stream.avail_in != 0 || total == 0) fail();
  std::string out;
  out.reserve(total);
  for (const Piece& piece : pieces) out.append(piece.bytes.get(), piece.size);
  return out;
}

// `length` bytes at `offset`; fewer only at the end of the file.
std::string readAt(int fd, const std::filesystem::path& path, std::uint64_t offset, std::size_t length) {
  std::string bytes;
  if (const int error = zyvocr::base::fs::readAt(fd, offset, length, bytes); error != 0) {
    errno = error;
    throwErrno(path);
  }
  return bytes;
}

// False when the file's last startxref cannot lead to a classic cross-reference table (a
// cross-reference stream, as files with object streams have, or no startxref at all), read from
// its tail alone: such a file is refused without copying all of it into memory first.
bool mayEndInClassicCrossReference(int fd, const std::filesystem::path& path, std::uint64_t size) {
  const std::uint64_t windowStart = size > Limits::startxrefWindow ? size - Limits::startxrefWindow : 0;
  const std::string tail = readAt(fd, path, windowStart, static_cast<std::size_t>(size - windowStart));
  const std::size_t startxrefPosition = tail.rfind("startxref");
  if (startxrefPosition == std::string::npos) return false;
  std::int64_t xrefOffset = 0;
  try {
    Parser parser(tail, startxrefPosition);
    parser.expect("startxref");
    xrefOffset = parser.unsignedInteger();
  } catch (const Failure&) {
    return false;
  }
  if (xrefOffset < 9 || static_cast<std::uint64_t>(xrefOffset) >= windowStart + startxrefPosition) return false;
  // The table's keyword, after white space or comments; an object number begins a stream's object.
  const std::string first = readAt(fd, path, static_cast<std::uint64_t>(xrefOffset), 1);
  return first.empty() || first[0] < '0' || first[0] > '9';
}

// The whole open file, or nothing when it is not a regular file, its size lies outside the
// accepted range or changes while it is read, or its tail shows no classic cross-reference table.
// The bytes are copied into memory rather than mapped, so a file truncated or rewritten by another
// program afterwards can neither crash the reader nor change what the writer appends to. Read at
// positions: the descriptor's offset, which its owner may share, stays as it was.
std::optional<std::string> readWholeFile(int fd, const std::filesystem::path& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throwErrno(path);
  if (!S_ISREG(info.st_mode) || info.st_size < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size < Limits::minimumFileBytes || size > Limits::maximumFileBytes) return std::nullopt;
  if (!mayEndInClassicCrossReference(fd, path, size)) return std::nullopt;
  std::string bytes = readAt(fd, path, 0, static_cast<std::size_t>(size) + 1);
  // Shorter or longer than its reported size: it changed while it was read.
  if (bytes.size() != size) return std::nullopt;
  return bytes;
}

// The file at `path` opened for readWholeFile. The file system's gate opens without blocking on a
// FIFO and refuses a path with a NUL byte as missing; the reader keeps its own answers: no document
// for what is not a regular file, the system's error for anything else.
std::optional<base::fs::UniqueFd> openSource(const std::filesystem::path& path) {
  try {
    return std::move(base::fs::openRegularFile(path).fd);
  } catch (const base::fs::FileError& error) {
    if (error.posixErrno() == EISDIR || error.posixErrno() == EINVAL) return std::nullopt;
    throw std::system_error(error.posixErrno(), std::generic_category(), path.string());
  }
}

unsigned char byteAt(const std::string& data, std::size_t index) {
  return static_cast<unsigned char>(data[index]);
}

}  // namespace

ZyvOCRPdfIncrementalDocument::~ZyvOCRPdfIncrementalDocument() = default;

std::unique_ptr<ZyvOCRPdfIncrementalDocument> ZyvOCRPdfIncrementalDocument::open(
    const std::filesystem::path& url) {
  const auto file = openSource(url);
  return file ? open(url, file->get(), true) : nullptr;
}

std::unique_ptr<ZyvOCRPdfIncrementalDocument> ZyvOCRPdfIncrementalDocument::openOverlaying(
    const std::filesystem::path& url) {
  const auto file = openSource(url);
  return file ? open(url, file->get(), false) : nullptr;
}

std::unique_ptr<ZyvOCRPdfIncrementalDocument> ZyvOCRPdfIncrementalDocument::open(const std::filesystem::path& url,
                                                                                 int file) {
  return open(url, file, true);
}

std::unique_ptr<ZyvOCRPdfIncrementalDocument> ZyvOCRPdfIncrementalDocument::openOverlaying(
    const std::filesystem::path& url, int file) {
  return open(url, file, false);
}

std::unique_ptr<ZyvOCRPdfIncrementalDocument> ZyvOCRPdfIncrementalDocument::open(
    const std::filesystem::path& url, int file, bool requiresFontMaps) {
  std::unique_ptr<ZyvOCRPdfIncrementalDocument> document(new ZyvOCRPdfIncrementalDocument());
  document->sourceURL_ = base::fs::resolvedStandardPath(url);
  auto bytes = readWholeFile(file, url);
  if (!bytes) return nullptr;
  document->data_ = std::make_shared<const std::string>(std::move(*bytes));
  try {
    document->readXref();
    const auto root = document->trailer_.at("Root").reference();
    if (!root) fail();
    const Value::Dictionary catalog = document->dictionary(Value::makeReference(*root));
    const auto type = catalog.find("Type");
    if (type == catalog.end() || !type->second.isName("Catalog")) fail();
    if (catalog.count("Perms") != 0 || catalog.count("AcroForm") != 0) fail();
    const auto pages = catalog.find("Pages");
    if (pages == catalog.end() || !pages->second.reference()) fail();
    document->collectPages(*pages->second.reference(), Value(), Value::Dictionary(), 0);
    if (requiresFontMaps) {
      document->collectFontMaps();
      if (document->maps_.empty()) return nullptr;
    }
  } catch (const Failure&) {
    return nullptr;
  }
  return document;
}

void ZyvOCRPdfIncrementalDocument::readXref() {
  const std::string& data = *data_;
  static constexpr std::string_view header = "%PDF-1.";
  if (data.size() < header.size() + 1 || data.compare(0, header.size(), header) != 0) fail();
  const unsigned char minor = byteAt(data, header.size());
  if (minor < '0' || minor > '7') fail();

  static constexpr std::string_view startxref = "startxref";
  const std::size_t windowStart =
      data.size() > Limits::startxrefWindow ? data.size() - Limits::startxrefWindow : 0;
  const std::size_t startxrefPosition = data.rfind(startxref);
  if (startxrefPosition == std::string::npos || startxrefPosition < windowStart) fail();

  Parser tail(data, startxrefPosition);
  tail.expect(startxref);
  xrefOffset_ = tail.unsignedInteger();
  std::size_t cursor = tail.position;
  // Only white space may surround the final "%%EOF": no comment, no second marker.
  while (cursor < data.size() && ZyvOCRPdfSyntax::isSpace(byteAt(data, cursor))) ++cursor;
  static constexpr std::string_view eof = "%%EOF";
  if (data.compare(cursor, eof.size(), eof) != 0) fail();
  for (cursor += eof.size(); cursor < data.size(); ++cursor) {
    if (!ZyvOCRPdfSyntax::isSpace(byteAt(data, cursor))) fail();
  }
  if (xrefOffset_ < 9 || static_cast<std::uint64_t>(xrefOffset_) >= startxrefPosition) fail();

  Parser table(data, static_cast<std::size_t>(xrefOffset_), startxrefPosition);
  table.expect("xref");
  std::unordered_set<std::int64_t> listed;
  std::unordered_set<std::int64_t> offsets;
  std::int64_t highestListed = -1;
  std::int64_t totalEntries = 0;
  while (true) {
    const std::size_t before = table.position;
    if (table.token() == "trailer") break;
    table.position = before;
    const std::int64_t first = table.unsignedInteger();
    const std::int64_t count = table.unsignedInteger();
    // Compared by subtraction: a count near the 64-bit limit must not overflow the sum.
    if (count < 1 || first > Limits::maximumObjectNumber || count > Limits::xrefEntries - first ||
        count > Limits::xrefEntries - totalEntries) {
      fail();
    }
    totalEntries += count;
    for (std::int64_t number = first; number < first + count; ++number) {
      const std::int64_t offset = table.unsignedInteger();
      const std::int64_t generation = table.unsignedInteger();
      const std::string kind = table.token();
      if (!listed.insert(number).second) fail();
      highestListed = std::max(highestListed, number);
      if (generation > Limits::maximumGeneration) fail();
      if (kind == "n") {
        if (number == 0 || offset >= xrefOffset_) fail();
        if (offset == 0) continue;
        if (offset < 8 || !offsets.insert(offset).second) fail();
        entries_.emplace(number, Entry{offset, generation});
      } else if (kind != "f") {
        fail();
      }
    }
  }

  const auto trailer = table.value(0).dictionary();
  if (!trailer) fail();
  for (const auto& [key, value] : *trailer) {
    if (key != "Size" && key != "Root" && key != "Info" && key != "ID") fail();
  }
  const auto size = trailer->count("Size") != 0 ? trailer->at("Size").integer() : std::nullopt;
  if (!size || *size < 1 || *size > Limits::maximumTrailerSize || highestListed >= *size) fail();
  if (trailer->count("Root") == 0 || !trailer->at("Root").reference()) fail();
  if (trailer->count("Info") != 0 && !trailer->at("Info").reference()) fail();
  if (trailer->count("ID") != 0) {
    const auto id = trailer->at("ID").array();
    if (!id || id->size() != 2) fail();
    for (const Value& part : *id) {
      const auto bytes = part.string();
      if (!bytes || bytes->size() > Limits::idStringBytes) fail();
    }
  }
  table.skipSpace();
  if (table.position != startxrefPosition) fail();
  trailer_ = *trailer;

  std::vector<std::int64_t> sorted(offsets.begin(), offsets.end());
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t index = 0; index < sorted.size(); ++index) {
    objectEnds_[sorted[index]] = index + 1 < sorted.size() ? sorted[index + 1] : xrefOffset_;
  }
}

const ZyvOCRPdfIncrementalDocument::Object& ZyvOCRPdfIncrementalDocument::object(
    const Reference& reference) {
  if (const auto cached = objects_.find(reference); cached != objects_.end()) return cached->second;
  if (objects_.size() >= Limits::cachedObjects) fail();
  if (resolving_.size() >= Limits::objectsResolvingAtOnce) fail();
  if (!resolving_.insert(reference).second) fail();
  struct Leave {
    std::unordered_set<Reference, ZyvOCRPdfSyntax::ReferenceHash>& set;
    Reference reference;
    ~Leave() { set.erase(reference); }
  } leave{resolving_, reference};

  const auto entry = entries_.find(reference.number);
  if (entry == entries_.end() || entry->second.generation != reference.generation) fail();
  const auto offset = static_cast<std::size_t>(entry->second.offset);
  const auto end = static_cast<std::size_t>(objectEnds_.at(entry->second.offset));

  Parser parser(data_, offset, end);
  if (parser.unsignedInteger() != reference.number) fail();
  if (parser.unsignedInteger() != reference.generation) fail();
  parser.expect("obj");
  Object parsed{parser.value(0), std::nullopt};
  const std::string keyword = parser.token();
  if (keyword == "stream") {
    const auto dictionary = parsed.value.dictionary();
    if (!dictionary || dictionary->count("Length") == 0) fail();
    const Value& lengthValue = dictionary->at("Length");
    std::optional<std::int64_t> length = lengthValue.integer();
    if (!length) {
      const auto lengthReference = lengthValue.reference();
      if (!lengthReference) fail();
      const Object& lengthObject = object(*lengthReference);
      if (lengthObject.stream) fail();
      length = lengthObject.value.integer();
      if (!length) fail();
    }
    std::size_t begin = parser.position;
    if (begin < end && byteAt(*data_, begin) == 0x0D) {
      ++begin;
      if (begin < end && byteAt(*data_, begin) == 0x0A) ++begin;
    } else if (begin < end && byteAt(*data_, begin) == 0x0A) {
      ++begin;
    } else {
      fail();
    }
    if (*length < 0 || static_cast<std::uint64_t>(*length) > end - begin) fail();
    const std::size_t streamEnd = begin + static_cast<std::size_t>(*length);
    parsed.stream = ByteRange{begin, streamEnd};
    parser.position = streamEnd;
    parser.expect("endstream");
    parser.expect("endobj");
  } else if (keyword != "endobj") {
    fail();
  }
  parser.skipSpace();
  if (parser.position != end) fail();
  // The Length object parsed on the way is counted by its own call.
  const std::size_t held = heldValues_ + parser.heldValues();
  if (held > Limits::heldValuesPerDocument) fail();
  heldValues_ = held;
  return objects_.emplace(reference, std::move(parsed)).first->second;
}

ZyvOCRPdfSyntax::Value::Dictionary ZyvOCRPdfIncrementalDocument::dictionary(const Value& value) {
  const auto dictionaryValue = resolvedValue(value).dictionary();
  if (!dictionaryValue) fail();
  return *dictionaryValue;
}

const ZyvOCRPdfSyntax::Value::Dictionary& ZyvOCRPdfIncrementalDocument::dictionaryView(const Value& value) {
  const Value* held = &value;
  if (const auto reference = value.reference()) {
    // Cached objects are never dropped or moved, so the dictionary outlives this call.
    const Object& target = object(*reference);
    if (target.stream) fail();
    held = &target.value;
  }
  const Value::Dictionary* dictionary = held->dictionaryView();
  if (dictionary == nullptr) fail();
  return *dictionary;
}

ZyvOCRPdfSyntax::Value ZyvOCRPdfIncrementalDocument::resolvedValue(const Value& value) {
  const auto reference = value.reference();
  if (!reference) return value;
  const Object& target = object(*reference);
  if (target.stream) fail();
  return target.value;
}

std::string ZyvOCRPdfIncrementalDocument::decodedStream(const Reference& reference,
                                                        std::size_t maximumSize) {
  const Object& target = object(reference);
  if (!target.stream) fail();
  const auto dictionary = target.value.dictionary();
  if (!dictionary) fail();
  const ByteRange range = *target.stream;
  if (range.size() == 0 || range.size() > maximumSize) fail();
  for (const char* key : {"F", "FFilter", "FDecodeParms"}) {
    if (dictionary->count(key) != 0) fail();
  }
  if (const auto parameters = dictionary->find("DecodeParms"); parameters != dictionary->end()) {
    const auto list = parameters->second.array();
    const bool nullParameters =
        parameters->second.isNull() || (list && list->size() == 1 && list->front().isNull());
    if (!nullParameters) fail();
  }
  const std::string_view raw(data_->data() + range.begin, range.size());
  const auto filter = dictionary->find("Filter");
  if (filter == dictionary->end()) return std::string(raw);
  const auto filters = filter->second.array();
  const bool flate = filter->second.isName("FlateDecode") ||
                     (filters && filters->size() == 1 && filters->front().isName("FlateDecode"));
  if (!flate) fail();

  return inflated(raw, maximumSize);
}

}  // namespace zyvocr
