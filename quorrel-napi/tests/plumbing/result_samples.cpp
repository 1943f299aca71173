// Exports:
//   resultSample(name, switches?)  the native parse result `name` ("plain" or "full") converted and
//                          written at once, as parsePages does; switches: { outputFormat ("json",
//                          "text", "markdown"), emitWordBoxes, extractTextMetadata }
//   recordSample(name)     a task that builds the native sample `name`, converts it and resolves
//                          with its JavaScript form (names in `record_sample` below)
//   deepStructureTree(depth)  a task converting a page whose structure tree is one chain `depth`
//                          elements deep; resolves with the written tree
//   nativeImageBytes()     a copy of the bytes the "images" sample's native image holds
#include "quorrel-napi/tests/plumbing/result_samples.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "quorrel-napi/src/async_call.h"
#include "quorrel-napi/src/callback.h"
#include "quorrel-napi/src/result_records.h"

namespace quorrel_napi {

// The optional second argument of `resultSample`. An optional left empty means the caller did not
// give that switch; `config_of` then picks the default, so reading the object and choosing
// defaults stay apart.
struct SampleSwitches {
  std::optional<std::string> outputFormat;
  std::optional<bool> emitWordBoxes;
  std::optional<bool> extractTextMetadata;
};

// Ties JavaScript property names to members for `Js<SampleSwitches>::read`. It has to be declared
// before `result_sample`, whose read instantiates it. A switch added to the struct must also get a
// `field` entry here and a line in `config_of`, or it has no effect.
template <>
struct Record<SampleSwitches> {
  static constexpr const char* name = "SampleSwitches";
  static constexpr auto fields = std::make_tuple(field("outputFormat", &SampleSwitches::outputFormat),
                                                 field("emitWordBoxes", &SampleSwitches::emitWordBoxes),
                                                 field("extractTextMetadata", &SampleSwitches::extractTextMetadata));
};

namespace testing {
namespace {

using namespace quorrel;
using types::Rect;

// The bytes of the "images" sample, shared the way extraction shares an image's bytes.
const types::SharedBytes& image_bytes() {
  // A function-local static is initialised once, even when two threads arrive together, and it
  // keeps one owner for the life of the module. The images made by `sample_image` and the copy
  // made by `native_image_bytes` therefore start from the same buffer.
  static const types::SharedBytes bytes = std::make_shared<const types::ByteBuffer>(types::ByteBuffer{1, 2, 3, 4});
  return bytes;
}

// The geometry is consistent: the item runs from 72.1 to 132.1 (72.1 + 60), and its second word
// ends there too (104 + 28.1). Values such as 72.1f have no exact binary form; widened to double,
// this one is 72.09999847..., so a plain widening shows in the written number.
types::TextItem sample_item() {
  types::TextItem item;
  item.text = "Hello world";
  item.x = 72.1f;
  item.y = 100;
  item.width = 60;
  item.height = 12;
  item.fontName = "Helvetica";
  item.fontSize = 12;
  item.fontHeight = 12;
  item.fontAscent = 9.5f;
  item.fontDescent = -2.5f;
  item.fontWeight = 400;
  item.textWidth = 59.5f;
  item.mcid = 3;
  item.fillColor = "ff000000";
  item.strokeColor = "ff112233";
  item.charCodes = {72, 101};
  item.trailingSpaceGenerated = true;
  // Text first, then x, y, width and height, by position. The gap between the words, from 100.1 to
  // 104, belongs to neither box.
  item.words = {{"Hello", 72.1f, 100, 28, 12}, {"world", 104, 100, 28.1f, 12}};
  return item;
}

// The smallest page used here: members not set keep their defaults. `full_result` fills in the
// others on top of it, and "batch" uses two of these with new page numbers.
types::ParsedPage plain_page() {
  types::ParsedPage page;
  page.pageNum = 1;
  page.width = 595.3f;
  page.height = 841.9f;
  page.text = "Hello world";
  page.markdown = "Hello world";
  page.textItems = {sample_item()};
  return page;
}

// The counts set above 32 bits reveal a narrowing on the way to JavaScript: `pageNumber` is
// 4294967303, which would shrink to 7, and `textLength` is 12884901899, which would shrink to 11.
// All of them are below 2^53, so a double holds them exactly. Without `with_layout`,
// `stats.layout` stays unset.
ocr_merge::PageComplexityStats sample_complexity(bool with_layout) {
  ocr_merge::PageComplexityStats stats;
  stats.pageNumber = (std::uint64_t{1} << 32) + 7;
  stats.textLength = (std::uint64_t{3} << 32) + 11;
  stats.textCoverage = 0.3f;
  stats.imageBlockCount = 2;
  stats.imageCoverage = 0.5f;
  stats.largestImageCoverage = 0.25f;
  stats.pageArea = 500000;
  stats.needsOcr = true;
  stats.reasons = {ocr_merge::ComplexityReason::NoText, ocr_merge::ComplexityReason::InvisibleTextLayer};
  if (with_layout) {
    ocr_merge::LayoutComplexityStats layout;
    // 4294967298, which would come out as 2 if cut to 32 bits.
    layout.columnCount = (std::uint64_t{1} << 32) + 2;
    layout.ruledTableCount = 1;
    layout.ruledTableCoverage = 0.1f;
    layout.isComplex = true;
    layout.reasons = {ocr_merge::LayoutReason::MultiColumn, ocr_merge::LayoutReason::DenseGraphics};
    stats.layout = layout;
  }
  return stats;
}

// Sets the subtype and nothing else, so the remaining members go through conversion with their
// defaults. `full_annotation` is its counterpart.
types::DocumentAnnotation link_annotation() {
  types::DocumentAnnotation annotation;
  annotation.subtype = "link";
  return annotation;
}

// Without a box the cell's `bbox` is empty; the table in `sample_blocks` mixes both sorts in one
// header.
layout::LayoutCell cell(std::string text, std::optional<Rect> box = std::nullopt) {
  layout::LayoutCell made;
  made.text = std::move(text);
  made.bbox = box;
  return made;
}

types::FormField bare_form_field() {
  types::FormField field;
  field.id = "page-1-widget-0";
  field.fieldType = "text";
  field.page = 1;
  field.fieldFlags = 0x80000000u;  // the high bit shows as a negative signed number
  return field;
}

// Starts from the bare field, so `page` stays 1 while the id, type and flags are overwritten.
// `controlIndex` is a real 0 here, which must not be taken for a missing value.
types::FormField full_form_field() {
  types::FormField field = bare_form_field();
  field.id = "Choice";
  field.fieldType = "combobox";
  field.annotationIndex = 2;
  field.widgetIndex = 1;
  field.objectNumber = 12;
  field.name = "Choice";
  field.alternateName = "Pick one";
  field.value = "B";
  field.exportValue = "b";
  field.fieldFlags = 0x20000;
  field.controlCount = 2;
  field.controlIndex = 0;
  field.checked = true;
  field.rect = Rect{10, 20, 100, 14};
  field.options = {"A", "B"};
  field.selectedOptions = {"B"};
  return field;
}

types::DocumentAnnotation full_annotation() {
  types::DocumentAnnotation annotation;
  annotation.subtype = "highlight";
  annotation.contents = "note";
  annotation.created = "D:20240101";
  annotation.modified = "D:20240102";
  annotation.title = "Ann";
  annotation.rect = Rect{1, 2, 3, 4};
  annotation.quadpointRects = {Rect{1, 2, 3, 4}, Rect{5, 6, 7, 8}};
  annotation.uri = "https://example.com/";
  return annotation;
}

// Elements are copied into their parent by the braced lists, so a child has to be complete before
// its parent's `children` is set; a later change to `cell` would not reach the tree.
types::StructureTree sample_structure_tree() {
  types::StructureTreeElement cell;
  cell.elementType = "TD";
  // One attribute of each value type used here: a number, a string and a boolean.
  cell.attributes = {{"Width", 0.1f}, {"Placement", std::string("Block")}, {"Checked", true}};
  // Out of ascending order, so a conversion that sorted the ids would show.
  cell.markedContentIds = {4, 2};
  cell.id = "c1";
  cell.actualText = "actual";
  cell.altText = "alt";
  cell.title = "title";
  cell.annotations = {link_annotation()};
  types::StructureTreeElement bare;
  bare.elementType = "Span";
  types::StructureTreeElement table;
  table.elementType = "Table";
  table.children = {cell, bare};
  types::StructureTreeElement paragraph;
  paragraph.elementType = "P";
  return {{table, paragraph}};
}

// Both lists pair an entry whose optionals are empty with one where they are filled, and the flags
// of the second are the reverse of the first's. The values are matched by position, so reordering
// the native members would change what these lines mean, possibly without a compile error.
types::VectorGraphics sample_vector_graphics() {
  types::VectorGraphics graphics;
  graphics.shapes = {{std::nullopt, std::nullopt, Rect{0, 0, 10, 10}, false, false, true},
                     {"ff000000", "ffff0000", Rect{1, 1, 5, 5}, true, true, false}};
  graphics.lines = {{std::nullopt, std::nullopt, std::nullopt, 0.1f, 2, 30, 2, false, false},
                    {"ff000000", "ff00ff00", 0.5f, 1, 1, 1, 40, true, true}};
  return graphics;
}

// One block of each kind used here, each setting just some members, so the rest show how unset
// ones are written. The order of the returned list is the order in which the records are
// converted.
std::vector<layout::LayoutBlock> sample_blocks() {
  layout::LayoutBlock paragraph;
  paragraph.kind = "paragraph";
  paragraph.text = "Body text";
  layout::LayoutBlock table;
  table.kind = "table";
  table.bbox = Rect{10, 20, 300, 200};
  table.header = std::vector<layout::LayoutCell>{cell("A", Rect{10, 20, 150, 20}), cell("B")};
  std::vector<std::vector<layout::LayoutCell>> rows;
  // Gives the rows a0 b0, a1 b1 and a2 b2, all of cells without a box.
  for (int row = 0; row < 3; ++row) rows.push_back({cell("a" + std::to_string(row)), cell("b" + std::to_string(row))});
  table.rows = rows;
  layout::LayoutBlock heading;
  heading.kind = "heading";
  heading.text = "Title";
  heading.level = 2;
  layout::LayoutBlock list_item;
  list_item.kind = "list_item";
  list_item.text = "first";
  list_item.marker = "1.";
  list_item.ordered = true;
  // A level of 0 that was set on purpose, unlike the blocks that leave `level` alone.
  list_item.level = 0;
  list_item.italic = true;
  layout::LayoutBlock code;
  code.kind = "code";
  // The empty last line is part of the sample: dropping it would change the number of lines from 2
  // to 1.
  code.lines = std::vector<std::string>{"int x;", ""};
  code.lang = "c";
  layout::LayoutBlock figure;
  figure.kind = "figure";
  // The same id as the image from `sample_image`, so in the full result the figure and its image
  // match.
  figure.id = "p1_1";
  figure.format = "png";
  return {paragraph, table, heading, list_item, code, figure};
}

types::ExtractedImage sample_image() {
  types::ExtractedImage image;
  image.id = "p1_1";
  image.name = "img_p1_1.png";
  image.format = "png";
  image.bytes = image_bytes();
  image.bbox = Rect{1, 2, 3, 4};
  image.page = 1;
  image.width = 640;
  image.height = 480;
  image.rotation = 90;
  return image;
}

document_metadata::DocumentMetadata full_metadata() {
  document_metadata::DocumentMetadata metadata;
  metadata.creation_date = "D:20240101000000Z";
  metadata.mod_date = "D:20240202000000Z";
  metadata.file_version = 17;
  metadata.is_encrypted = true;
  metadata.security_handler_revision = 4;
  // Too large for a JavaScript number to hold exactly. Read as a signed 64-bit value it is -3900,
  // so signed and unsigned handling give visibly different results.
  metadata.permissions = 0xFFFFFFFFFFFFF0C4ull;
  metadata.eof_section_count = 2;
  metadata.startxref_count = 2;
  metadata.trailer_id_pair_differs = true;
  // 9007199254740993, the first positive whole number a double cannot hold; converted to one it
  // becomes 9007199254740992.
  metadata.raw_file_size = (std::uint64_t{1} << 53) + 1;
  metadata.xmp = "<x:xmpmeta/>";
  metadata.xmp_truncated = false;
  metadata.signature_count = 1;
  metadata.signature_byte_range_reaches_eof = false;
  return metadata;
}

screenshots::ScreenshotResult sample_screenshot() {
  screenshots::ScreenshotResult shot;
  shot.page_num = 2;
  shot.width = 1240;
  shot.height = 1754;
  shot.image = {0x89, 'P', 'N', 'G'};
  shot.is_solid_fill = true;
  shot.rects = {{"ff000000", 595.3f, 10, 100, 2, true}, {"ffff0000", 1, 2, 30, 40, false}};
  return shot;
}

parser::ParseResult plain_result() {
  parser::ParseResult result;
  result.total_pages = 1;
  result.pages = {plain_page()};
  result.text = "Hello world";
  return result;
}

// Builds on the plain result, and `page` refers into `result.pages`, so nothing may be added to
// that vector while the reference is in use. The page counts differ on purpose of the data: 3
// pages in total, one parsed page, and an error entry for page 2.
parser::ParseResult full_result() {
  parser::ParseResult result = plain_result();
  types::ParsedPage& page = result.pages.front();
  page.pageLabel = "i";
  page.contentBounds = Rect{36, 36, 523.3f, 769.9f};
  page.complexity = std::make_shared<const ocr_merge::PageComplexityStats>(sample_complexity(true));
  page.vectorGraphics = sample_vector_graphics();
  page.annotations = std::vector<types::DocumentAnnotation>{full_annotation()};
  page.blocks = sample_blocks();
  page.formFields = std::vector<types::FormField>{full_form_field()};
  page.structureTree = sample_structure_tree();
  result.total_pages = 3;
  result.page_errors = {{2, "PDF error: page 2 is broken"}};
  result.images = {sample_image()};
  result.screenshots = {sample_screenshot()};
  result.image_error_count = 1;
  result.form_type = 2;
  result.creator = "Writer";
  result.producer = "Producer";
  result.doc_meta = full_metadata();
  return result;
}

// Formats are compared exactly, and whatever is neither "markdown" nor "text" gives Json,
// including a missing switch or "Markdown" with a capital. The two booleans default to false.
config::QuorrelConfig config_of(const SampleSwitches& switches) {
  config::QuorrelConfig config;
  const std::string format = switches.outputFormat.value_or("json");
  config.output_format = format == "markdown" ? config::OutputFormat::Markdown
                         : format == "text"   ? config::OutputFormat::Text
                                              : config::OutputFormat::Json;
  config.emit_word_boxes = switches.emitWordBoxes.value_or(false);
  config.extract_text_metadata = switches.extractTextMetadata.value_or(false);
  return config;
}

// An unknown name throws during the call itself, since `result_sample` runs no task;
// `record_sample` throws inside its task instead.
parser::ParseResult result_named(const std::string& name) {
  if (name == "plain") return plain_result();
  if (name == "full") return full_result();
  throw generic_failure("no result sample " + name);
}

napi_value result_sample(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 2);
  const std::string name = Js<std::string>::read(env, call.args[0]);
  SampleSwitches switches;
  if (!is_absent_argument(env, call.args[1])) switches = Js<SampleSwitches>::read(env, call.args[1]);
  return write_parse_result(env, result_named(name), config_of(switches));
}

// `Out` comes first because it cannot be deduced and has to be named by the caller, while `Native`
// follows from the argument. Order and length are kept, and an empty list gives an empty list.
template <typename Out, typename Native>
std::vector<Out> converted(const std::vector<Native>& natives) {
  std::vector<Out> records;
  for (const Native& native : natives) records.push_back(Out::from_native(native));
  return records;
}

// Runs as a task body, without a `napi_env`: it builds and converts the native sample, and leaves
// the JavaScript values to the returned `Writer`. The native locals are gone by the time that
// runs, so a writer must not refer to them.
Writer record_sample(const std::string& name) {
  if (name == "formFields") return writer_of(converted<JsFormField>(std::vector{bare_form_field(), full_form_field()}));
  if (name == "annotations") {
    return writer_of(converted<JsDocumentAnnotation>(std::vector{link_annotation(),
                                                                 full_annotation()}));
  }
  if (name == "structureTree") return writer_of(JsStructureTree::from_native(sample_structure_tree()));
  if (name == "vectorGraphics") return writer_of(JsVectorGraphics::from_native(sample_vector_graphics()));
  if (name == "xfaPackets") {
    // The second packet's last value, 11, is the length of "<template/>". Its first value is 3,
    // not 1, so it cannot be mistaken for the position in the list.
    return writer_of(converted<JsXfaPacket>(std::vector<types::XfaPacket>{
        {0, std::nullopt, std::nullopt, 0}, {3, "template", "<template/>", 11}}));
  }
  if (name == "images") return writer_of(converted<JsExtractedImage>(std::vector{sample_image()}));
  if (name == "emptyImage") {
    types::ExtractedImage image = sample_image();
    // Turns a copy of the usual image into one without bytes. The path is just a string to carry
    // across; no file is opened here.
    image.bytes = nullptr;
    image.path = "/tmp/img_p1_1.png";
    image.duplicateOf = "p1_0";
    return writer_of(JsExtractedImage::from_native(image));
  }
  if (name == "emptyMetadata") return writer_of(JsDocumentMetadata::from_native({}));
  if (name == "fullMetadata") return writer_of(JsDocumentMetadata::from_native(full_metadata()));
  if (name == "blocks") return writer_of(converted<JsLayoutBlock>(sample_blocks()));
  if (name == "complexity") return complexity_writer({sample_complexity(true), sample_complexity(false)});
  if (name == "screenshots") {
    // Has its page number set and all else left at the defaults, next to the filled sample.
    screenshots::ScreenshotResult plain;
    plain.page_num = 1;
    return screenshots_writer({sample_screenshot(), plain});
  }
  if (name == "batch") {
    parser::ParseResult result = plain_result();
    result.total_pages = 60;
    result.pages.push_back(plain_page());
    // Both pages were built as page 1, so they are renumbered to match the 26 to 27 passed to the
    // writer. The total of 60 is that of the whole document, not of this batch.
    result.pages[0].pageNum = 26;
    result.pages[1].pageNum = 27;
    return parse_batch_writer(26, 27, result, config::QuorrelConfig{});
  }
  throw generic_failure("no record sample " + name);
}

napi_value record_sample_task(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  std::string name = Js<std::string>::read(env, call.args[0]);
  // The name is read before the task starts, because reading needs `env`; the body gets its own
  // string.
  return start_task(env, nullptr, [name = std::move(name)] { return record_sample(name); });
}

// A native element chain is built and torn down one level at a time: its own destructor recurses.
types::StructureTree chain(std::uint32_t depth) {
  types::StructureTree tree;
  if (depth == 0) return tree;
  tree.roots.emplace_back();
  // The pointer stays valid because no vector grows after an element in it has been taken: `roots`
  // gets one element, and so does each `children`.
  types::StructureTreeElement* element = &tree.roots.back();
  for (std::uint32_t level = 0; level < depth; ++level) {
    element->elementType = "L" + std::to_string(level);
    // The test keeps the last level from getting an unnamed child: depth 3 gives L0, L1 and L2,
    // and stops there.
    if (level + 1 < depth) element = &element->children.emplace_back();
  }
  return tree;
}

// Flattens the tree into a list, so elements are destroyed without their descendants and the call
// stack stays shallow however deep the chain is. For a chain, `pending` holds at most one element
// at a time; `tree` is left without roots.
void release(types::StructureTree& tree) {
  std::vector<types::StructureTreeElement> pending = std::move(tree.roots);
  while (!pending.empty()) {
    // Moved out before `pop_back`, which destroys the slot it was in. Its children then move to
    // `pending`, leaving just emptied shells to clear.
    types::StructureTreeElement element = std::move(pending.back());
    pending.pop_back();
    for (types::StructureTreeElement& child : element.children) pending.push_back(std::move(child));
    element.children.clear();
  }
}

napi_value deep_structure_tree(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  const std::uint32_t depth = Js<std::uint32_t>::read(env, call.args[0]);
  return start_task(env, nullptr, [depth] {
    types::StructureTree tree = chain(depth);
    Writer writer = writer_of(JsStructureTree::from_native(tree));
    // After the conversion, which reads the tree, and before the lambda ends: otherwise the
    // destructor of `tree` would recurse once per level.
    release(tree);
    return writer;
  });
}

// The numbers given, each written twice while the values of one page are shared: [first, again]
// for each, as a page's records would hold them.
napi_value shared_numbers(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 1);
  const std::vector<double> numbers = Js<std::vector<double>>::read(env, call.args[0]);
  // Not named again, but it must live until the loop is done: its lifetime is what turns the
  // sharing on, so removing it as unused would change what is exercised.
  const SharedValues shared;
  napi_value written = nullptr;
  check(env, napi_create_array_with_length(env, numbers.size(), &written));
  for (std::uint32_t i = 0; i < numbers.size(); ++i) {
    napi_value pair = nullptr;
    check(env, napi_create_array_with_length(env, 2, &pair));
    check(env, napi_set_element(env, pair, 0, Js<double>::write(env, numbers[i])));
    // A second write of the same number, not a reuse of the first `napi_value`, so that the repeat
    // goes through `Js<double>` too. Input [5, 7] gives [[5, 5], [7, 7]].
    check(env, napi_set_element(env, pair, 1, Js<double>::write(env, numbers[i])));
    check(env, napi_set_element(env, written, i, pair));
  }
  return written;
}

napi_value native_image_bytes(napi_env env, napi_callback_info) {
  // The vector is a fresh copy and `false` asks for a Buffer that is not external, so changing the
  // result in JavaScript leaves the shared native bytes as they were.
  return write_bytes(env, std::vector<std::uint8_t>(*image_bytes()), false);
}

}  // namespace

// `NAPI_MODULE_INIT` sets these on the same exports object as the module's own functions, so a
// name used twice would replace the earlier entry.
std::vector<PlumbingExport> result_sample_exports() {
  return {{"resultSample", callback<result_sample>},
          {"recordSample", callback<record_sample_task>},
          {"deepStructureTree", callback<deep_structure_tree>},
          {"nativeImageBytes", callback<native_image_bytes>},
          {"sharedNumbers", callback<shared_numbers>}};
}

}  // namespace testing
}  // namespace quorrel_napi
