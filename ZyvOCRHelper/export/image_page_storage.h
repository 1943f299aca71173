// How the picture of an image document is stored in the exported PDF, in the fewest bytes that
// keep what the user gave: a JPEG file's own coded data when the picture is drawn as the file holds
// it (re-coded without loss into optimal Huffman tables), an exactly black-and-white picture as one
// bit a pixel (CCITT group 4, or Flate when smaller), an exactly grey one as one channel, anything
// else in RGB. With compressImages on, a grey or colour picture is JPEG at the settings' quality,
// except that a JPEG file's own data is kept when it is not larger than that.
#pragma once

#include <string>

#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"
#include "ZyvOCRHelper/protocol/image_helpers.h"
#include "ZyvOCRHelper/protocol/settings_records.h"

namespace zyvocr {

// An image XObject's dictionary (Width, Height, ColorSpace, BitsPerComponent, Filter and its
// parameters; without Type, Subtype and Length) and its stream data.
struct StoredPageImage {
  ZyvOCRPdfSyntax::Value::Dictionary dictionary;
  std::string data;
};

// `image` is the picture as rendered from the file at `path` turned by `rotation`; nothing when it
// has no bitmap.
std::optional<StoredPageImage> storedPageImage(const std::string& path, const Image& image, double rotation,
                                               const SettingsPayload& settings);

}  // namespace zyvocr
