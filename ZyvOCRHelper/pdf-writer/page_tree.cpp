// The page tree, the resources reachable from its pages, and the font maps of the ToUnicode repair.
#include <algorithm>

#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/strict_internal.h"

namespace zyvocr {

using namespace pdf_writer::strict;

void ZyvOCRPdfIncrementalDocument::collectPages(const Reference& node, const Value& inheritedResources,
                                                const Value::Dictionary& inheritedAttributes, int depth) {
  if (depth > Limits::pageTreeDepth || seenPages_.size() >= Limits::pageTreeNodes) fail();
  // A node reached twice, through a cycle or a repeated kid, would make pages ambiguous.
  if (!seenPages_.insert(node).second) fail();
  const Value::Dictionary& dictionary = dictionaryView(Value::makeReference(node));
  const Value* own = find(dictionary, "Resources");
  const Value resources = own != nullptr ? *own : inheritedResources;
  Value::Dictionary attributes = inheritedAttributes;
  for (const char* key : {"MediaBox", "CropBox", "Rotate"}) {
    if (const Value* value = find(dictionary, key)) attributes[key] = *value;
  }

  const Value* type = find(dictionary, "Type");
  if (type != nullptr && type->isName("Pages")) {
    const Value* kidsValue = find(dictionary, "Kids");
    if (kidsValue == nullptr) fail();
    const auto kids = resolvedValue(*kidsValue).array();
    if (!kids || kids->empty()) fail();
    const std::size_t pagesBefore = pages_.size();
    for (const Value& kid : *kids) {
      const auto reference = kid.reference();
      if (!reference) fail();
      collectPages(*reference, resources, attributes, depth + 1);
    }
    // A node's /Count, when it has one, must be the pages below it: an update appended to a tree
    // that claims billions of pages, or none, would carry that claim into the output.
    if (const Value* count = find(dictionary, "Count")) {
      const auto pagesBelow = static_cast<std::int64_t>(pages_.size() - pagesBefore);
      if (resolvedValue(*count).integer() != std::optional<std::int64_t>(pagesBelow)) fail();
    }
    // The root itself must be a Pages node: a catalog whose /Pages is a page is a broken tree.
  } else if (type != nullptr && type->isName("Page") && depth > 0) {
    if (resources.isNull()) fail();
    collectResources(resources, 0);
    pages_.push_back(Page{node, dictionary, resources, attributes});
  } else {
    fail();
  }
}

void ZyvOCRPdfIncrementalDocument::collectResources(const Value& resources, int depth) {
  if (depth > Limits::formNestingDepth) fail();
  if (const auto reference = resources.reference()) {
    if (!seenResources_.insert(*reference).second) return;
  }
  const Value::Dictionary& dictionary = dictionaryView(resources);
  // A direct dictionary inherited by many pages is one shared value. Walking it again would find
  // every font and XObject already seen, so it would change nothing and could fail only through
  // the depth check above.
  if (!resources.reference() && !walkedResourceDictionaries_.insert(&dictionary).second) return;

  if (const Value* fontValue = find(dictionary, "Font")) {
    for (const auto& [name, font] : dictionaryView(*fontValue)) {
      const auto reference = font.reference();
      if (!reference) fail();
      if (!seenFonts_.insert(*reference).second) continue;
      if (seenFonts_.size() > Limits::distinctFonts) fail();
      const Object& fontObject = object(*reference);
      if (fontObject.stream || !fontObject.value.dictionary()) fail();
      fonts_.emplace_back(*reference, fontObject);
    }
  }

  if (const Value* xobjectValue = find(dictionary, "XObject")) {
    const Value::Dictionary& xobjects = dictionaryView(*xobjectValue);
    if (xobjects.size() > Limits::xobjectEntries) fail();
    for (const auto& [name, xobject] : xobjects) {
      const auto reference = xobject.reference();
      if (!reference) fail();
      if (!seenForms_.insert(*reference).second) continue;
      const Object& target = object(*reference);
      const Value::Dictionary* targetDictionary = target.value.dictionaryView();
      if (!targetDictionary || !target.stream) fail();
      const Value* subtype = find(*targetDictionary, "Subtype");
      if (subtype == nullptr) fail();
      if (subtype->isName("Form")) {
        const Value* formResources = find(*targetDictionary, "Resources");
        if (formResources == nullptr) fail();
        collectResources(*formResources, depth + 1);
      } else if (!subtype->isName("Image")) {
        fail();
      }
    }
  }
}

void ZyvOCRPdfIncrementalDocument::collectFontMaps() {
  struct Collected {
    Reference program;
    std::shared_ptr<const std::string> fontData;
    std::string unicodeMap;
  };
  std::map<Reference, Collected> collected;
  // Each distinct program inflated once and shared by every map whose font embeds it, so the
  // programs held together stay under one bound however many fonts name them.
  std::map<Reference, std::shared_ptr<const std::string>> programs;
  std::size_t programBytes = 0;
  const auto inflatedProgram = [&](const Reference& reference) -> const std::shared_ptr<const std::string>& {
    auto found = programs.find(reference);
    if (found == programs.end()) {
      auto data = std::make_shared<const std::string>(decodedStream(reference, Limits::fontProgramBytes));
      programBytes += data->size();
      if (programBytes > Limits::allFontProgramBytes) fail();
      found = programs.emplace(reference, std::move(data)).first;
    }
    return found->second;
  };
  std::size_t mapBytes = 0;
  for (const auto& [fontReference, font] : fonts_) {
    const auto dictionary = font.value.dictionary();
    if (!dictionary) fail();
    const Value* toUnicode = find(*dictionary, "ToUnicode");
    if (toUnicode == nullptr || !toUnicode->reference()) fail();
    const Reference mapReference = *toUnicode->reference();

    const Value* type = find(*dictionary, "Type");
    const Value* subtype = find(*dictionary, "Subtype");
    const Value* encoding = find(*dictionary, "Encoding");
    if (type == nullptr || !type->isName("Font") || subtype == nullptr || !subtype->isName("Type0") ||
        encoding == nullptr || !encoding->isName("Identity-H")) {
      fail();
    }
    const Value* descendantsValue = find(*dictionary, "DescendantFonts");
    if (descendantsValue == nullptr) fail();
    const auto descendants = resolvedValue(*descendantsValue).array();
    if (!descendants || descendants->size() != 1) fail();
    const Value::Dictionary descendant = this->dictionary(descendants->front());
    const Value* descendantSubtype = find(descendant, "Subtype");
    if (descendantSubtype == nullptr || !descendantSubtype->isName("CIDFontType2")) fail();
    if (const Value* cidToGid = find(descendant, "CIDToGIDMap"); cidToGid != nullptr && !cidToGid->isName("Identity")) {
      fail();
    }
    const Value* descriptorValue = find(descendant, "FontDescriptor");
    if (descriptorValue == nullptr) fail();
    const Value::Dictionary descriptor = this->dictionary(*descriptorValue);
    const Value* program = find(descriptor, "FontFile2");
    if (program == nullptr || !program->reference()) fail();

    // Fonts often share one program (a subset per font is the exception in hostile files): each
    // program and each map is inflated once, however many fonts name it.
    const Reference programReference = *program->reference();
    if (const auto known = collected.find(mapReference); known != collected.end()) {
      // One ToUnicode map can only be rebuilt from one font program.
      if (known->second.program != programReference &&
          *known->second.fontData != *inflatedProgram(programReference)) {
        fail();
      }
      continue;
    }
    const std::shared_ptr<const std::string>& fontData = inflatedProgram(programReference);
    std::string unicodeMap = decodedStream(mapReference, Limits::unicodeMapBytes);
    mapBytes += unicodeMap.size();
    if (mapBytes > Limits::allUnicodeMapBytes) fail();
    collected.emplace(mapReference, Collected{programReference, fontData, std::move(unicodeMap)});
  }

  // std::map orders by number, then generation; numbers are unique in the table.
  for (auto& [reference, maps] : collected) {
    const Object& stream = object(reference);
    const auto streamDictionary = stream.value.dictionary();
    if (!streamDictionary) fail();
    maps_.push_back(FontMap{reference.number, reference.generation, std::move(maps.fontData),
                            std::move(maps.unicodeMap)});
    mapDictionaries_[reference.number] = *streamDictionary;
  }
}

std::array<double, 4> ZyvOCRPdfIncrementalDocument::zeroOriginMediaBox(const Page& page) {
  const Value* mediaBoxValue = find(page.attributes, "MediaBox");
  if (mediaBoxValue == nullptr) fail();
  const Value mediaBox = resolvedValue(*mediaBoxValue);
  const auto numbers = mediaBox.array();
  if (!numbers || numbers->size() != 4) fail();
  std::array<double, 4> box{};
  for (std::size_t index = 0; index < 4; ++index) {
    const auto number = (*numbers)[index].number();
    if (!number) fail();
    box[index] = *number;
  }
  if (box[0] != 0.0 || box[1] != 0.0) fail();
  for (const double side : {box[2], box[3]}) {
    if (!(side > 0.0 && side < Limits::mediaBoxSide)) fail();
  }
  if (const Value* rotate = find(page.attributes, "Rotate")) {
    if (rotate->integer() != std::optional<std::int64_t>(0)) fail();
  }
  if (find(page.properties, "UserUnit") != nullptr) fail();
  if (const Value* cropBox = find(page.attributes, "CropBox")) {
    if (ZyvOCRPdfSyntax::serialize(resolvedValue(*cropBox)) != ZyvOCRPdfSyntax::serialize(mediaBox)) fail();
  }
  return {0.0, 0.0, box[2], box[3]};
}

std::vector<Reference> ZyvOCRPdfIncrementalDocument::contentReferences(const Page& page) {
  const Value* contents = find(page.properties, "Contents");
  if (contents == nullptr || contents->isNull()) return {};
  Value list = *contents;
  if (const auto reference = contents->reference()) {
    const Object& target = object(*reference);
    if (target.stream) return {*reference};
    list = target.value;
  }
  const auto elements = list.array();
  if (!elements) fail();
  std::vector<Reference> references;
  for (const Value& element : *elements) {
    const auto reference = element.reference();
    if (!reference || !object(*reference).stream) fail();
    references.push_back(*reference);
  }
  return references;
}

}  // namespace zyvocr
