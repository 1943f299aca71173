// The image branch of convert_to_pdf: one image file made into a one-page PDF of our own writing,
// the page exactly the image at its physical size.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quorrel/conversion/image_payload.h"

namespace quorrel::conversion {

// A zlib stream (header and Adler-32 trailer) at compression level 3. Throws QuorrelError (IO).
std::string deflate(std::string_view bytes);

// The whole PDF of one image: objects in the order image, soft mask (only with alpha), page,
// content, page tree, catalog; a classic cross-reference table. A JPEG is embedded as its own
// bytes (DCTDecode), raw pixels as Flate RGB with a Flate grey soft mask.
std::string image_pdf_bytes(const ImagePayload& image);

// Reads `input`, prepares it (prepare_image) and writes "<stem>.pdf" into `output_dir`; yields its
// path. Throws QuorrelError: an IO error when the file cannot be read or written, the preparation's
// errors otherwise. Nothing is written on failure.
std::string convert_image_to_pdf(const std::filesystem::path& input, const std::filesystem::path& output_dir);

}  // namespace quorrel::conversion
