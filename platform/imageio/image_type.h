// Raster image types we accept, by content (magic bytes) and by file-name extension, with the
// type conformance the file helpers need. Only these types ever reach the decoder: a PDF, an SVG
// or anything else is not an image, whatever its name.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zyvocr::platform::imageio {

enum class ImageType { png, jpeg, gif, bmp, tiff, webp, jpeg2000, heic, heif };

// Uniform type identifier of an image type ("public.png", ...).
std::string_view typeIdentifier(ImageType type);

// The image type of some leading file bytes (at least the first 32 are needed for every type).
std::optional<ImageType> sniffImageType(std::span<const std::uint8_t> head);
// The same of bytes held as text.
std::optional<ImageType> sniffImageType(std::string_view head);

// The type identifier declared for a file-name extension (any letter case) among the types that
// conform to public.data: our image types, "com.adobe.pdf", and a few common documents; empty
// extension gives nothing. Unknown extensions give a dynamic identifier of their own.
std::optional<std::string> typeIdentifierForExtension(std::string_view extension);

// Whether a content type conforms to an extension's declared type (a HEIC file is also HEIF;
// every image type conforms to public.image and public.data).
bool conformsTo(std::string_view type, std::string_view toType);

}  // namespace zyvocr::platform::imageio
