#include "quorrel/parser/write_images.h"

#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/unicode/convert.h"
#include "quorrel/error/error.h"

namespace quorrel::parser {

namespace {

// A path as text; bytes that are no UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (zyvocr::base::unicode::isValidUTF8(bytes)) return bytes;
  return zyvocr::base::unicode::toUTF8(zyvocr::base::unicode::toUTF16(bytes));
}

}  // namespace

void write_extracted_images(const std::filesystem::path& directory, std::vector<types::ExtractedImage>& images) {
  std::error_code failure;
  std::filesystem::create_directories(directory, failure);
  if (failure) throw error::QuorrelError(failure);

  std::unordered_map<std::string, std::string> written;  // image id -> the path of its file
  for (types::ExtractedImage& image : images) {
    if (image.duplicateOf) {
      if (const auto earlier = written.find(*image.duplicateOf); earlier != written.end()) {
        image.path = earlier->second;
        continue;
      }
    }
    const std::filesystem::path file = directory / image.name;
    const std::string_view bytes =
        image.bytes ? std::string_view(reinterpret_cast<const char*>(image.bytes->data()), image.bytes->size())
                    : std::string_view();
    try {
      zyvocr::base::fs::writeFileAtomically(file, bytes);
    } catch (const zyvocr::base::fs::FileError& e) {
      throw error::QuorrelError(std::error_code(e.posixErrno(), std::system_category()));
    }
    image.path = path_text(file);
    written[image.id] = *image.path;
  }
}

}  // namespace quorrel::parser
