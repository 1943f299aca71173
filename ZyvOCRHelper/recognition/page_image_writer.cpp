/*
 * Streams the encoder's output straight into a newly created file and hashes the same bytes on the
 * way if asked. write builds the writer, hands the encoder a sink that calls putBytes, and turns
 * the outcome into an exception or a digest. A file error is held in failure_ until the encoder
 * has returned, instead of being thrown through it.
 */
#include "ZyvOCRHelper/recognition/page_image_writer.h"

#include <cerrno>
#include <string_view>

#include <fcntl.h>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/image_helpers.h"
#include "base/fs/files.h"
#include "base/fs/system_path.h"
#include "platform/imageio/encoders.h"

namespace zyvocr {

ZyvOCRPageImageWriter::ZyvOCRPageImageWriter(const std::filesystem::path& path, bool hashImage) : path_(path) {
  // Exclusive creation also refuses a symbolic link at the path, dangling or not.
  if (!path.empty()) output_ = base::fs::openPath(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  // An empty path skips the open and ends here too, since output_ then still holds no descriptor.
  if (!output_) throw HelperError("Could not create page-session image: " + path.string() + ".");
  if (hashImage) digest_.emplace();
}

bool ZyvOCRPageImageWriter::putBytes(std::span<const std::uint8_t> bytes) {
  if (failure_) return false;
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const int error = base::fs::writeAll(output_.get(), view); error != 0) {
    failure_.emplace(base::fs::FileError::posix(error, path_));
    return false;
  }
  // The digest advances after writeAll has succeeded, so a failed chunk does not enter it.
  if (digest_) digest_->update(view);
  return true;
}

std::optional<std::string> ZyvOCRPageImageWriter::write(const platform::imageio::Image& image,
                                                        const platform::imageio::Bitmap& pixels,
                                                        const std::filesystem::path& path, bool hashImage,
                                                        PngEncoder encoder) {
  using platform::imageio::PngEncoding;
  ZyvOCRPageImageWriter writer(path, hashImage);
  const PngEncoding outcome =
      encoder(pixels, densityProperties(image, pixels),
              [&](std::span<const std::uint8_t> bytes) { return writer.putBytes(bytes); });
  if (outcome == PngEncoding::encoderUnavailable) throw HelperError("Could not create page-session PNG encoder.");
  // Comes before the general outcome check, which would otherwise replace the real cause, such as
  // a full disk, with the plain encoding message.
  if (writer.failure_) throw *writer.failure_;
  if (outcome != PngEncoding::written) throw HelperError("Could not write page-session PNG image.");
  if (!writer.digest_) return std::nullopt;
  return writer.digest_->finishHex();
}

}  // namespace zyvocr
