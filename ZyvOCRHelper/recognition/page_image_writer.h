// Writes a rendered page as a PNG file at a path the client chose: the file is created
// exclusively (never replacing anything), the encoded bytes are streamed into it as they come,
// and on request the SHA-256 of exactly the bytes written is computed on the way.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/hash/sha256.h"
#include "platform/imageio/bitmap.h"
#include "platform/imageio/encoders.h"
#include "platform/imageio/image.h"

namespace zyvocr {

class ZyvOCRPageImageWriter {
 public:
  // The PNG encoder; tests put one in that fails in ways the real one cannot be made to.
  using PngEncoder = platform::imageio::PngEncoding (*)(const platform::imageio::Bitmap&,
                                                        const std::optional<platform::imageio::Density>&,
                                                        const platform::imageio::ByteSink&);

  // Creates `path` (mode 0600; it must not exist) and writes the PNG of `pixels` with the density
  // of `image` into it. Returns the 64-digit lower-case SHA-256 of the file when hashImage is set.
  // Throws HelperError "Could not create page-session image: <path>." when the file cannot be
  // created, "Could not create page-session PNG encoder." when the encoder cannot be set up,
  // "Could not write page-session PNG image." when encoding fails, or the file system's error of a
  // failed write. After a failure the file stays as far as it was written.
  static std::optional<std::string> write(const platform::imageio::Image& image,
                                          const platform::imageio::Bitmap& pixels, const std::filesystem::path& path,
                                          bool hashImage,
                                          PngEncoder encoder = &platform::imageio::encodePngReporting);

 private:
  ZyvOCRPageImageWriter(const std::filesystem::path& path, bool hashImage);
  // Accepts all bytes or, after the first failed write, none.
  bool putBytes(std::span<const std::uint8_t> bytes);

  std::filesystem::path path_;
  base::fs::UniqueFd output_;
  std::optional<base::hash::Sha256> digest_;
  std::optional<base::fs::FileError> failure_;
};

}  // namespace zyvocr
