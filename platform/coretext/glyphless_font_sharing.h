// Pages of other documents drawn in this document's glyph-less fonts. A page made on its own
// embeds its own glyph-less font, so a document assembled from many such pages would carry one
// font a page; importing them this way leaves it one font per ascent and descent.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr::platform::coretext {

// The edit of an imported page (PdfContext::addImportedPage) that moves the text its own content
// shows in glyph-less fonts (the fonts GlyphlessTextFont writes, recognised by their structure
// and their TrueType program, byte for byte) onto the context's shared glyph-less font of the
// same ascent and descent: every code re-numbered in the shared font with its text and width, so
// that what is shown, its widths, its glyph boxes and its Unicode text stay as they were.
// Nothing, and the page is imported unchanged, when the page uses no such font, when one of
// its fonts or its content cannot be read that way (an inline image, a code the font does not
// hold, an odd byte count), or when the shared font would need a second font object for it.
std::optional<quartz::ImportedPageEdit> sharedGlyphlessFontEdit(quartz::PdfContext& context,
                                                               const QPDFObjectHandle& resources,
                                                               const std::string& content);

// That edit, for PdfContext::addImportedPage; the context outlives it.
quartz::ImportedPageEditor glyphlessFontSharing(quartz::PdfContext& context);

}  // namespace zyvocr::platform::coretext
