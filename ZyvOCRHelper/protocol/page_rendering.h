// One page of an input document as an image: a PDF page drawn on white with its own rotation
// plus an extra rotation and scaled to a requested long edge, or an image file loaded with its
// stored orientation applied, then rotated and scaled. Also the helper's temporary PNG files.
//
// Rotations are degrees. For PDF pages they are truncated to whole degrees, added to the page's
// own rotation and reduced into 0…359; pages turn clockwise, as /Rotate does. Image files turn
// counter-clockwise by the full angle (see rotated()).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ZyvOCRHelper/protocol/image_helpers.h"
#include "base/geometry/geometry.h"
#include "platform/imageio/image_source.h"
#include "platform/pdfkit/document.h"

namespace zyvocr {

// Origin (0, 0) and the media box's size, exchanged when the effective rotation is 90 or 270.
base::Rect transformedPdfMediaBox(const platform::pdfkit::Page& page, double rotation);
// The same for a page whose media box and own rotation (`angle`, degrees) are given.
base::Rect transformedPdfMediaBox(const base::Rect& mediaBox, int angle, double rotation);

// Centres and scales the rotated page into destinationRect on the context, then applies the
// page's drawing transform. False, with the context untouched, when nothing may be drawn.
bool applyPdfPageDrawingTransform(const platform::pdfkit::Page& page, const base::Rect& destinationRect, double rotation,
                                  platform::imageio::Context& context);

// Draws an open page onto the context (Page::draw); a page whose drawing passes one of the engine's
// page limits fails with HelperError, the limit's message naming the page and `path`.
void drawPdfPage(const platform::pdfkit::Page& page, platform::imageio::Context& context, std::string_view path,
                 bool printableAnnotations = false);
// The same for Page::drawImageAlone; answers whether the image was drawn.
bool drawPdfPageImageAlone(const platform::pdfkit::Page& page, platform::imageio::Context& context,
                           const platform::imageio::AffineTransform& placement, std::string_view path);

// Draws an open page. `path` and `pageIndex` (0-based) serve the messages. With a positive
// maxLongEdge the image has exactly that many pixels on its long side; otherwise its logical
// size is the page's size in points (focus-locked drawing). Throws HelperError.
Image renderPdfPage(const platform::pdfkit::Page& page, std::string_view path, std::int64_t pageIndex, double rotation,
                    std::optional<double> maxLongEdge);

// Opens the PDF at `path` anew and draws page pageIndex (0-based). Throws HelperError.
Image renderPdfPage(std::string_view path, std::int64_t pageIndex, double rotation, std::optional<double> maxLongEdge);

// Opens the PDF at `path` anew and hands its page pageIndex (0-based) to `draw`, with the same
// errors as above for the file and the page; a page the engine refuses to load for passing one of
// its page limits fails with the limit's message. Throws HelperError.
Image renderPdfPage(std::string_view path, std::int64_t pageIndex,
                    const std::function<Image(const platform::pdfkit::Page&)>& draw);

// Loads an image file (stored orientation applied), rotates and scales it. Throws HelperError.
Image renderImage(std::string_view path, double rotation, std::optional<double> maxLongEdge, bool allowUpscaling);
// The same for an image file already read: `path` names it in messages and its extension is
// compared with the content, as above.
Image renderImage(const platform::imageio::ImageSource& source, std::string_view path, double rotation,
                  std::optional<double> maxLongEdge, bool allowUpscaling);

// A PDF page or an image file, by kind (or by the file's extension without one). An open
// document, when given, is used instead of opening the file again. Throws HelperError.
Image renderDocumentPage(std::string_view path, const std::optional<std::string>& kind, std::int64_t pageIndex,
                         double rotation, std::optional<double> maxLongEdge, bool allowUpscaling = true,
                         const platform::pdfkit::Document* pdfDocument = nullptr);

// "zyvocr-<UUID>.<extension>" in the user's temporary folder (created when missing; its
// failure throws the file system's error). Only the name is reserved.
std::filesystem::path tempURL(std::string_view extension);

// Writes the image as a new PNG file (created exclusively, mode 0600) carrying its density, and
// answers its path. Throws HelperError; a partly written file is removed.
std::filesystem::path saveTemporaryPng(const Image& image);

}  // namespace zyvocr
