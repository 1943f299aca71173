// One source PDF read by the strict reader and written as its updated copy: the source's bytes,
// unchanged, followed by exactly one incremental update.
//
// The reader accepts only a strict subset: header 1.0 to 1.7, one classic cross-reference table, a
// trailer holding only Size, Root, Info and ID, objects exactly where the table says, a catalog
// without Perms or AcroForm, and a well-formed page tree. Anything else is not an error: open()
// returns no document. File-system errors are thrown (std::system_error).
//
// After opening, object(), dictionary(), decodedStream(), zeroOriginMediaBox() and
// contentReferences() throw ZyvOCRPdfSyntax::Failure for input outside the subset. A document is
// used by one thread at a time (it caches parsed objects).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"

namespace zyvocr {

class ZyvOCRPdfIncrementalDocument {
 public:
  using Reference = ZyvOCRPdfSyntax::Reference;
  using Value = ZyvOCRPdfSyntax::Value;
  // Called between units of work; throws to cancel. An empty function never cancels.
  using CheckCancellation = std::function<void()>;

  // One in-use entry of the cross-reference table.
  struct Entry {
    std::int64_t offset = 0;
    std::int64_t generation = 0;
  };

  // Half-open byte range into data().
  struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
  };

  // One parsed indirect object; for a stream, `value` is its dictionary and `stream` the range of
  // its raw (still encoded) bytes.
  struct Object {
    Value value;
    std::optional<ByteRange> stream;
  };

  // One leaf of the page tree with its effective resources (as written at the page or its nearest
  // ancestor that has them: a dictionary or a reference) and its effective MediaBox, CropBox and
  // Rotate.
  struct Page {
    Reference reference;
    Value::Dictionary properties;
    Value resources;
    Value::Dictionary attributes;
  };

  // One font whose ToUnicode map can be rebuilt: the ToUnicode stream's object, the decoded
  // embedded TrueType program and the decoded current map. Maps whose fonts embed one program
  // share its single decoded copy.
  struct FontMap {
    std::int64_t objectNumber = 0;
    std::int64_t generation = 0;
    std::shared_ptr<const std::string> fontData;
    std::string unicodeMap;
  };

  // One object of an update. When `stream` is present, `value` is a dictionary whose Length is the
  // stream's size as a direct integer.
  struct Update {
    Reference reference;
    Value value;
    std::optional<std::string> stream;
  };

  ZyvOCRPdfIncrementalDocument(const ZyvOCRPdfIncrementalDocument&) = delete;
  ZyvOCRPdfIncrementalDocument& operator=(const ZyvOCRPdfIncrementalDocument&) = delete;
  ~ZyvOCRPdfIncrementalDocument();

  // A source whose font maps are required (the ToUnicode repair): every font must be a Type0 font
  // over one CIDFontType2 font with an embedded program and a ToUnicode map, and there must be one.
  static std::unique_ptr<ZyvOCRPdfIncrementalDocument> open(const std::filesystem::path& url);
  // A source that receives text overlays; fonts may be of any kind.
  static std::unique_ptr<ZyvOCRPdfIncrementalDocument> openOverlaying(const std::filesystem::path& url);
  // The same, read from a file already open (`file`, read at positions, its offset left alone)
  // rather than by its path: `url` names it in errors and is where the writer never writes.
  static std::unique_ptr<ZyvOCRPdfIncrementalDocument> open(const std::filesystem::path& url, int file);
  static std::unique_ptr<ZyvOCRPdfIncrementalDocument> openOverlaying(const std::filesystem::path& url, int file);

  const std::filesystem::path& sourceURL() const { return sourceURL_; }
  const std::string& data() const { return *data_; }
  std::int64_t xrefOffset() const { return xrefOffset_; }
  const std::unordered_map<std::int64_t, Entry>& entries() const { return entries_; }
  const Value::Dictionary& trailer() const { return trailer_; }
  const std::vector<Page>& pages() const { return pages_; }
  const std::vector<FontMap>& fontMaps() const { return maps_; }
  const std::map<std::int64_t, Value::Dictionary>& mapDictionaries() const { return mapDictionaries_; }

  // The object a reference names, parsed on first use and cached.
  const Object& object(const Reference& reference);
  // The dictionary a value stands for: itself, or the non-stream object it references.
  Value::Dictionary dictionary(const Value& value);
  // The decoded bytes of a stream (unfiltered, or Flate without parameters), 1 to maximumSize.
  std::string decodedStream(const Reference& reference, std::size_t maximumSize);
  // The page's media box as 0, 0, width, height, or a Failure when its geometry is outside the
  // subset (origin not 0 0, Rotate other than 0, UserUnit, a CropBox written unlike the MediaBox).
  std::array<double, 4> zeroOriginMediaBox(const Page& page);
  // The page's content streams in drawing order.
  std::vector<Reference> contentReferences(const Page& page);

  // Writes the source followed by one update replacing the given ToUnicode streams (object number
  // to new CMap bytes), plus overlays when overlayURL is given. `to` must not exist yet. Throws
  // Failure (nothing created) for input outside the rules, the cancellation's error, or
  // std::system_error for file errors; a failed write leaves no output file.
  void writeReplacingUnicodeMaps(const std::map<std::int64_t, std::string>& unicodeMaps,
                                 const std::filesystem::path& to,
                                 const std::optional<std::filesystem::path>& overlayURL,
                                 const std::vector<std::size_t>& overlayPageIndexes,
                                 const CheckCancellation& checkCancellation);
  // Writes the source followed by one update drawing pages of the overlay PDF as forms over the
  // given source pages, and replacing the content of pages (0-based index to new content bytes).
  void writeAppendingOverlays(const std::optional<std::filesystem::path>& from,
                              const std::vector<std::size_t>& pageIndexes,
                              const std::filesystem::path& to,
                              const std::map<std::size_t, std::string>& sourceContentReplacements,
                              const CheckCancellation& checkCancellation);

 private:
  ZyvOCRPdfIncrementalDocument() = default;
  static std::unique_ptr<ZyvOCRPdfIncrementalDocument> open(const std::filesystem::path& url, int file,
                                                            bool requiresFontMaps);
  void readXref();
  void collectPages(const Reference& node, const Value& inheritedResources,
                    const Value::Dictionary& inheritedAttributes, int depth);
  void collectResources(const Value& resources, int depth);
  void collectFontMaps();
  // The value itself, or the value of the non-stream object it references.
  Value resolvedValue(const Value& value);
  // Like dictionary(), without a copy: the dictionary held by `value` (which must outlive its use)
  // or by the cached object it references.
  const Value::Dictionary& dictionaryView(const Value& value);

  void writeChanges(const std::map<std::int64_t, std::string>& unicodeMaps,
                    const std::filesystem::path& to,
                    const std::optional<std::filesystem::path>& overlayURL,
                    const std::vector<std::size_t>& overlayPageIndexes,
                    const std::map<std::size_t, std::string>& sourceContentReplacements,
                    const CheckCancellation& checkCancellation);
  void appendOverlayUpdates(const std::filesystem::path& from, const std::vector<std::size_t>& pageIndexes,
                            const std::map<std::size_t, std::string>& sourceContentReplacements,
                            std::vector<Update>& updates, std::int64_t& nextNumber,
                            const CheckCancellation& checkCancellation);
  struct ImportState;
  Value importValue(const Value& value, ZyvOCRPdfIncrementalDocument& from, ImportState& state,
                    std::vector<Update>& updates, std::int64_t& nextNumber, int depth,
                    const CheckCancellation& checkCancellation);

  std::filesystem::path sourceURL_;
  // Shared with the values parsed from it that keep a byte range of it (see ZyvOCRPdfSyntax::Value).
  std::shared_ptr<const std::string> data_ = std::make_shared<const std::string>();
  std::int64_t xrefOffset_ = 0;
  std::unordered_map<std::int64_t, Entry> entries_;
  // For every recorded offset, where that object's bytes must end: the next larger offset, or the
  // cross-reference table for the last one.
  std::unordered_map<std::int64_t, std::int64_t> objectEnds_;
  Value::Dictionary trailer_;
  std::unordered_map<Reference, Object, ZyvOCRPdfSyntax::ReferenceHash> objects_;
  std::unordered_set<Reference, ZyvOCRPdfSyntax::ReferenceHash> resolving_;
  // Values the cached objects hold one by one, against ZyvOCRPdfLimits::heldValuesPerDocument.
  std::size_t heldValues_ = 0;
  // Direct resource dictionaries already walked: walking one again finds nothing new.
  std::unordered_set<const Value::Dictionary*> walkedResourceDictionaries_;
  std::vector<FontMap> maps_;
  std::map<std::int64_t, Value::Dictionary> mapDictionaries_;
  std::unordered_set<Reference, ZyvOCRPdfSyntax::ReferenceHash> seenPages_;
  std::unordered_set<Reference, ZyvOCRPdfSyntax::ReferenceHash> seenResources_;
  std::unordered_set<Reference, ZyvOCRPdfSyntax::ReferenceHash> seenForms_;
  std::unordered_set<Reference, ZyvOCRPdfSyntax::ReferenceHash> seenFonts_;
  std::vector<std::pair<Reference, Object>> fonts_;
  std::vector<Page> pages_;
};

}  // namespace zyvocr
