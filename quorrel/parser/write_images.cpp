/*
 * Writes the images in list order and records each written path under the image's id, so that a
 * later duplicate can look up the file it shares.
 */
#include "quorrel/parser/write_images.h"

#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/unicode/convert.h"
#include "quorrel/conversion/private_file.h"
#include "quorrel/error/error.h"

namespace quorrel::parser {

void write_extracted_images(const std::filesystem::path& directory, std::vector<types::ExtractedImage>& images) {
  // With an error code the call reports failure without throwing filesystem_error, so callers see
  // a QuorrelError. A directory that already exists is no failure.
  std::error_code failure;
  std::filesystem::create_directories(directory, failure);
  if (failure) throw error::QuorrelError(failure);

  std::unordered_map<std::string, std::string> written;  // image id -> the path of its file
  for (types::ExtractedImage& image : images) {
    // A duplicate listed before its original finds no entry here and is written to a file of its
    // own.
    if (image.duplicateOf) {
      if (const auto earlier = written.find(*image.duplicateOf); earlier != written.end()) {
        image.path = earlier->second;
        continue;
      }
    }
    const std::filesystem::path file = directory / image.name;
    // An image without bytes yields an empty file.
    const std::string_view bytes =
        image.bytes ? std::string_view(reinterpret_cast<const char*>(image.bytes->data()), image.bytes->size())
                    : std::string_view();
    try {
      zyvocr::base::fs::writeFileAtomically(file, bytes);
    } catch (const zyvocr::base::fs::FileError& e) {
      throw conversion::io_error(e.posixErrno());
    }
    // The path as text: bytes that are no UTF-8 become U+FFFD.
    image.path = zyvocr::base::unicode::wellFormedUTF8(file.native());
    written[image.id] = *image.path;
  }
}

}  // namespace quorrel::parser
