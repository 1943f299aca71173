// How qprobe prints the records extraction and projection make, one line each, shared by its
// commands.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/layout/layout_block.h"
#include "quorrel/types/page.h"
#include "quorrel/types/parsed_page.h"

namespace qprobe {

// A text in double quotes with quotes, backslashes and control characters escaped; "-" for none.
std::string shown(const std::optional<std::string>& text);
// x y width height; "-" for none.
std::string box(const quorrel::types::Rect& r);
std::string box(const std::optional<quorrel::types::Rect>& r);

// Text, box, rotation, font, size and flags; `metadata` adds the character codes, `words` one
// indented line per word box.
void printTextItem(const quorrel::types::TextItem& item, bool metadata, bool words);
void printAnnotation(const quorrel::types::DocumentAnnotation& a, const std::string& indent);
void printFormField(const quorrel::types::FormField& f);
void printStructNode(const quorrel::types::StructNode& node);
// Depth first, two spaces of indent per level.
void printStructureTree(const std::vector<quorrel::types::StructureTreeElement>& roots);
void printGraphicPrimitive(const quorrel::types::GraphicPrimitive& primitive);
void printVectorGraphics(const quorrel::types::VectorGraphics& graphics);
void printImageRef(const quorrel::types::ImageRef& ref);
// Its name, size and what it duplicates; an image that is no duplicate is written into `out`
// when given.
void printExtractedImage(const quorrel::types::ExtractedImage& image, const std::optional<std::filesystem::path>& out);
// One "block <kind>" line with the fields the block has (box last but for the text), then one
// indented line per code or grid line and per header and row cell (its text, box and spans).
void printLayoutBlock(const quorrel::layout::LayoutBlock& block);
// The projected page's layout complexity on one "layout ..." line: columns, ruled tables with their
// coverage, text-table runs, figures with their coverage, whether it is complex and the reasons
// ("-" for none).
void printLayoutComplexity(const quorrel::types::ParsedPage& page);

}  // namespace qprobe
