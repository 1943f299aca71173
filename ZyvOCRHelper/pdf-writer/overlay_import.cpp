// The overlay step of the writer: pages of a generated overlay PDF become Form XObjects drawn over
// the chosen source pages, after the pages' own content wrapped in q/Q.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/strict_internal.h"

namespace zyvocr {

namespace {

using namespace pdf_writer::strict;

constexpr const char* kOverlayName = "ZyvOCRTextOverlay";

// Takes the next object number for a new object.
Reference takeNumber(std::int64_t& nextNumber) {
  // The check comes before the increment, so the largest permitted number can still be handed out
  // and only the request after it fails. New objects have generation 0.
  if (nextNumber > Limits::maximumObjectNumber) fail();
  return Reference{nextNumber++, 0};
}

// Serves the streams written without a Filter, where Length is simply the number of bytes given.
Value lengthDictionary(std::size_t size) {
  return Value::makeDictionary({{"Length", Value::makeInteger(static_cast<std::int64_t>(size))}});
}

}  // namespace

// State shared by all pages of one overlay call.
struct ZyvOCRPdfIncrementalDocument::ImportState {
  // Maps an object of the overlay file to its new number in this document. It outlives a single
  // page, so a font shared by many overlay pages is copied once and then only referenced.
  std::map<Reference, Reference> imported;
  // One budget for the whole call: it adds up page content as decoded, before compression, and
  // copied streams as they are stored, still encoded.
  std::size_t importedBytes = 0;
};

// Pages are matched by position: page n of the overlay lands on page n of this document, so both
// need the same page count even when only a few pages are chosen. The results are appended to
// `updates`, and `nextNumber` moves past each number used.
void ZyvOCRPdfIncrementalDocument::appendOverlayUpdates(
    const std::filesystem::path& from, const std::vector<std::size_t>& pageIndexes,
    const std::map<std::size_t, std::string>& sourceContentReplacements, std::vector<Update>& updates,
    std::int64_t& nextNumber, const CheckCancellation& checkCancellation) {
  if (pageIndexes.empty()) fail();
  const std::set<std::size_t> ordered(pageIndexes.begin(), pageIndexes.end());
  // A repeated index makes the set smaller than the list: {2, 2} leaves one entry. Such a list is
  // refused rather than silently merged.
  if (ordered.size() != pageIndexes.size()) fail();
  // The set is sorted, so testing its last element covers them all. This relies on the list not
  // being empty, which was checked first.
  if (*ordered.rbegin() >= pages_.size()) fail();

  const auto overlay = openOverlaying(from);
  if (!overlay || overlay->pages_.size() != pages_.size()) fail();

  ImportState state;
  for (const std::size_t index : ordered) {
    check(checkCancellation);
    const Page& page = pages_[index];
    const Page& overlayPage = overlay->pages_[index];
    const std::array<double, 4> box = zeroOriginMediaBox(page);
    const std::array<double, 4> overlayBox = overlay->zeroOriginMediaBox(overlayPage);
    for (std::size_t corner = 0; corner < 4; ++corner) {
      // Written as a negated "less than" so that a NaN difference, for which every comparison is
      // false, is refused as well.
      if (!(std::fabs(box[corner] - overlayBox[corner]) < Limits::overlayBoxTolerance)) fail();
    }
    // Only content and resources are carried into the form. Annotations or a transparency group on
    // the overlay page would be lost, so such a page is refused.
    if (overlayPage.properties.count("Annots") != 0 || overlayPage.properties.count("Group") != 0) fail();

    const std::vector<Reference> overlayContents = overlay->contentReferences(overlayPage);
    if (overlayContents.empty()) fail();
    std::string formContent;
    std::size_t decodedBytes = 0;
    for (const Reference& stream : overlayContents) {
      const std::string decoded = overlay->decodedStream(stream, Limits::overlayStreamBytes);
      decodedBytes += decoded.size();
      if (decodedBytes > Limits::overlayPageContentBytes) fail();
      formContent += decoded;
      // The newline keeps the last token of one stream from joining the first of the next: "Q"
      // followed by "q" would otherwise read as "Qq".
      formContent.push_back('\n');
    }
    if (state.importedBytes + formContent.size() > Limits::overlayImportedBytes) fail();
    state.importedBytes += formContent.size();

    // Fonts and other objects reached from the resources are appended to `updates` here, ahead of
    // the form that uses them.
    const Value formResources =
        importValue(overlayPage.resources, *overlay, state, updates, nextNumber, 0, checkCancellation);

    const Reference form = takeNumber(nextNumber);
    Value::Array bbox;
    // The form is clipped to the source page's box, which the check above has matched to the
    // overlay's within the tolerance.
    for (const double number : box) bbox.push_back(Value::makeReal(number));
    Value::Dictionary formDictionary{
        {"Type", Value::makeName("XObject")},
        {"Subtype", Value::makeName("Form")},
        {"FormType", Value::makeInteger(1)},
        {"BBox", Value::makeArray(std::move(bbox))},
        {"Resources", formResources},
    };
    // A text layer is mostly repeated operators: compressed it takes about a quarter of the bytes
    // the update adds to the source. A tiny content that would not shrink stays as it is.
    if (std::string compressed = ZyvOCRPdfSyntax::flateCompressed(formContent, true);
        compressed.size() < formContent.size()) {
      formDictionary["Filter"] = Value::makeName("FlateDecode");
      formContent = std::move(compressed);
    }
    // Set only after the choice above, because it must count the bytes really stored, compressed
    // or not.
    formDictionary["Length"] = Value::makeInteger(static_cast<std::int64_t>(formContent.size()));
    updates.push_back(Update{form, Value::makeDictionary(std::move(formDictionary)), std::move(formContent)});

    // The page gets its own direct resources with the form added; inherited or shared resource
    // objects stay as they were for the other pages.
    Value::Dictionary resources = dictionary(page.resources);
    Value::Dictionary xobjects;
    if (const auto existing = resources.find("XObject"); existing != resources.end()) {
      xobjects = dictionary(existing->second);
    }
    std::string name = kOverlayName;
    // Looks for a name the page does not use yet: if ZyvOCRTextOverlay is taken,
    // ZyvOCRTextOverlay1 is tried, then ZyvOCRTextOverlay2. Overwriting an existing entry would
    // make the page's own content draw the overlay in place of its image or form.
    for (int suffix = 1; xobjects.count(name) != 0; ++suffix) {
      if (suffix > Limits::overlayResourceNameSuffixes) fail();
      name = kOverlayName + std::to_string(suffix);
    }
    xobjects[name] = Value::makeReference(form);
    resources["XObject"] = Value::makeDictionary(std::move(xobjects));

    const Reference prefix = takeNumber(nextNumber);
    updates.push_back(Update{prefix, lengthDictionary(2), std::string("q\n")});
    // The leading newline ends the last token of the page content. The first Q undoes the q of the
    // prefix stream, so the form is drawn in the graphics state the page started with, and its own
    // q/Q pair keeps its changes contained.
    const std::string suffixBytes = "\nQ\nq\n/" + name + " Do\nQ\n";
    const Reference suffix = takeNumber(nextNumber);
    updates.push_back(Update{suffix, lengthDictionary(suffixBytes.size()), suffixBytes});

    std::vector<Reference> middle;
    if (const auto replacement = sourceContentReplacements.find(index);
        replacement != sourceContentReplacements.end()) {
      // A replacement stands in for all content streams of the page: the new Contents array names
      // this one stream and none of the old ones.
      const Reference stream = takeNumber(nextNumber);
      updates.push_back(Update{stream, lengthDictionary(replacement->second.size()), replacement->second});
      middle.push_back(stream);
    } else {
      // Without a replacement the existing streams are referenced where they are, so their bytes
      // are not written again.
      middle = contentReferences(page);
    }

    Value::Array contents;
    contents.push_back(Value::makeReference(prefix));
    for (const Reference& stream : middle) contents.push_back(Value::makeReference(stream));
    contents.push_back(Value::makeReference(suffix));
    // Starts from the full set of page entries, since the update replaces the whole page object
    // under its old reference. Only Contents and Resources change.
    Value::Dictionary properties = page.properties;
    properties["Contents"] = Value::makeArray(std::move(contents));
    properties["Resources"] = Value::makeDictionary(std::move(resources));
    updates.push_back(Update{page.reference, Value::makeDictionary(std::move(properties)), std::nullopt});
  }
}

// Copies a value from the overlay file, replacing each reference in it by one to a copy in this
// document. Objects are copied on first sight, so only what the starting value reaches is brought
// over.
ZyvOCRPdfSyntax::Value ZyvOCRPdfIncrementalDocument::importValue(
    const Value& value, ZyvOCRPdfIncrementalDocument& from, ImportState& state, std::vector<Update>& updates,
    std::int64_t& nextNumber, int depth, const CheckCancellation& checkCancellation) {
  // Depth grows with nested containers and with followed references alike, which bounds the
  // recursion on a long chain of objects too.
  if (depth > Limits::overlayImportDepth || state.imported.size() > Limits::overlayImportedObjects) fail();
  switch (value.kind()) {
    case Value::Kind::array: {
      Value::Array copied;
      const Value::Array elements = *value.array();
      for (const Value& element : elements) {
        copied.push_back(importValue(element, from, state, updates, nextNumber, depth + 1, checkCancellation));
      }
      return Value::makeArray(std::move(copied));
    }
    case Value::Kind::dictionary: {
      Value::Dictionary copied;
      const Value::Dictionary entries = *value.dictionary();
      for (const auto& [key, entry] : entries) {
        copied.emplace(key, importValue(entry, from, state, updates, nextNumber, depth + 1, checkCancellation));
      }
      return Value::makeDictionary(std::move(copied));
    }
    case Value::Kind::reference: {
      const Reference source = *value.reference();
      if (const auto known = state.imported.find(source); known != state.imported.end()) {
        return Value::makeReference(known->second);
      }
      check(checkCancellation);
      // Entered before the copy so that a cycle back to this object ends at its new number.
      const Reference target = takeNumber(nextNumber);
      state.imported.emplace(source, target);
      // By now the number is taken, but the update is appended only after the children's. An
      // object numbered 10 that refers to a new object 11 therefore follows 11 in `updates`.
      const Object object = from.object(source);
      Value copied;
      std::optional<std::string> stream;
      if (object.stream) {
        const std::size_t length = object.stream->size();
        auto dictionary = object.value.dictionary();
        // An F entry means the stream's data lies in an external file, so the bytes found here
        // would not be its content.
        if (length > Limits::overlayCopiedStreamBytes || state.importedBytes + length > Limits::overlayImportedBytes ||
            !dictionary || dictionary->count("F") != 0) {
          fail();
        }
        // Counted before the dictionary is imported, because that import can reach further streams
        // that draw on the same budget.
        state.importedBytes += length;
        stream = from.data_->substr(object.stream->begin, length);
        // Filter and DecodeParms stay: the bytes are copied still encoded.
        (*dictionary)["Length"] = Value::makeInteger(static_cast<std::int64_t>(length));
        copied = importValue(Value::makeDictionary(std::move(*dictionary)), from, state, updates, nextNumber,
                             depth + 1, checkCancellation);
      } else {
        copied = importValue(object.value, from, state, updates, nextNumber, depth + 1, checkCancellation);
      }
      updates.push_back(Update{target, std::move(copied), std::move(stream)});
      return Value::makeReference(target);
    }
    default:
      // Values of the other kinds hold no references, so they are valid in either document as they
      // are.
      return value;
  }
}

}  // namespace zyvocr
