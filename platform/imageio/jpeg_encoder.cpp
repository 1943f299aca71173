/*
 * Compresses rows of samples into an in-memory JPEG with libjpeg, and reads JPEG data back for its
 * size or to check that it decodes without a warning. Public functions own the libjpeg structure,
 * its error manager and the buffers, while helpers make the calls that can jump. Each helper sets
 * its own jump point before its first libjpeg call, because a fatal error returns through it as
 * false. The owner then destroys the structure on success and failure alike.
 */
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/imageio/encoders.h"
#include "platform/imageio/jpeg_errors.h"

namespace zyvocr::platform::imageio {

namespace {

[[noreturn]] void errorExit(j_common_ptr cinfo) {
  // The cast relies on `base` being the first member of JpegErrorManager, so both share one
  // address.
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}

void silentMessage(j_common_ptr) {}
// Warnings (level -1) are counted, as libjpeg's own handler does, so readers can refuse damaged data.
void silentEmit(j_common_ptr cinfo, int level) {
  // Levels of zero and above are trace messages and leave the count alone.
  if (level < 0) ++cinfo->err->num_warnings;
}

}  // namespace

// The standard handlers go in first, since jpeg_std_error fills the whole table and would
// overwrite ours. `errors` must outlive the libjpeg structure that points to it, and its jump must
// be set before any call that can fail.
jpeg_error_mgr* quietJpegErrors(JpegErrorManager& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors.base);
  errors.base.error_exit = errorExit;
  errors.base.output_message = silentMessage;
  errors.base.emit_message = silentEmit;
  return manager;
}

namespace {

std::uint16_t densityValue(double dpi) {
  const double v = std::round(dpi);
  // Written as a negation so that NaN also gives 72, as 0.4 does after rounding to 0. 299.6
  // becomes 300, and 70000 is capped at 65535, the most the 16-bit field holds.
  if (!(v >= 1)) return 72;
  return v > 65535 ? 65535 : static_cast<std::uint16_t>(v);
}

// Only trivially destructible locals live between the setjmp and the libjpeg calls that may jump.
bool compress(jpeg_compress_struct& cinfo, JpegErrorManager& errors, int width, int height, int components,
              const JpegRowSource& rows, int quality, const std::optional<Density>& density, std::vector<JSAMPLE>& row,
              unsigned char** out, unsigned long* outSize) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Reads in_color_space, so that must be set already. It also resets quality and density, which
  // is why both are set after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (density) {
    cinfo.write_JFIF_header = TRUE;
    // Unit 1 means dots per inch.
    cinfo.density_unit = 1;
    cinfo.X_density = densityValue(density->dpiWidth);
    cinfo.Y_density = densityValue(density->dpiHeight);
  }
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    rows(static_cast<int>(cinfo.next_scanline), row);
    JSAMPROW pointers[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, pointers, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

bool readHeader(jpeg_decompress_struct& info, JpegErrorManager& errors, std::string_view data) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

}  // namespace

std::optional<std::string> encodeJpegSamples(int width, int height, int components, const JpegRowSource& rows,
                                             double quality, const std::optional<Density>& density) {
  if (!std::isfinite(quality) || (components != 1 && components != 3) || width <= 0 || height <= 0) {
    return std::nullopt;
  }
  // 0.85 becomes 85, while 0 becomes 1 and 1.5 becomes 100. Non-finite values were refused above
  // because NaN would pass through the clamp and has no integer value.
  const int q = static_cast<int>(std::clamp(std::round(quality * 100), 1.0, 100.0));
  jpeg_compress_struct cinfo{};
  JpegErrorManager errors{};
  cinfo.err = quietJpegErrors(errors);
  // Allocated here rather than in compress, so a jump skips no destructor.
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(components));
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool ok = compress(cinfo, errors, width, height, components, rows, q, density, row, &out, &outSize);
  jpeg_destroy_compress(&cinfo);
  // Copy out before freeing the encoder's buffer.
  std::string bytes = ok && out != nullptr ? std::string(reinterpret_cast<const char*>(out), outSize) : std::string();
  std::free(out);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<std::string> encodeJpeg(const Bitmap& bitmap, double quality, const std::optional<Density>& density) {
  const auto composite = [&bitmap](int y, std::span<std::uint8_t> row) {
    const std::uint8_t* src = bitmap.storageRow(y);
    std::uint8_t* dst = row.data();
    for (int x = 0; x < bitmap.width(); ++x, src += 4, dst += 3) {
      // With alpha 128 and red 64, white is 127 and the result 191. The sum stays within 255
      // because a premultiplied component never exceeds its alpha.
      const unsigned white = 255U - src[3];  // premultiplied colour over white
      dst[0] = static_cast<std::uint8_t>(src[0] + white);
      dst[1] = static_cast<std::uint8_t>(src[1] + white);
      dst[2] = static_cast<std::uint8_t>(src[2] + white);
    }
  };
  return encodeJpegSamples(bitmap.width(), bitmap.height(), 3, composite, quality, density);
}

std::optional<std::pair<int, int>> jpegPixelSize(std::string_view data) {
  jpeg_decompress_struct info{};
  JpegErrorManager errors{};
  info.err = quietJpegErrors(errors);
  const bool read = readHeader(info, errors, data);
  std::optional<std::pair<int, int>> size;
  // libjpeg's dimensions are unsigned, so the range is checked before narrowing to int.
  if (read && info.image_width <= INT32_MAX && info.image_height <= INT32_MAX) {
    size.emplace(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
  }
  jpeg_destroy_decompress(&info);
  return size;
}

namespace {

bool decodeEveryRow(jpeg_decompress_struct& info, JpegErrorManager& errors) {
  // The jump point set by readHeader died when that function returned, so a new one is needed
  // here.
  if (setjmp(errors.jump)) return false;
  if (!jpeg_start_decompress(&info)) return false;
  // The row comes from libjpeg's own pool, so destroying the structure releases it even after a
  // jump.
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
  while (info.output_scanline < info.output_height) {
    // Damaged data only raises warnings and is filled in with grey; stop at the first one.
    if (jpeg_read_scanlines(&info, row, 1) != 1 || info.err->num_warnings > 0) return false;
  }
  // Finishing reads on to the end of the data and can raise further warnings, hence the second
  // check.
  return jpeg_finish_decompress(&info) && info.err->num_warnings == 0;
}

}  // namespace

std::optional<JpegDataProperties> decodedJpegProperties(std::string_view data) {
  jpeg_decompress_struct info{};
  JpegErrorManager errors{};
  info.err = quietJpegErrors(errors);
  std::optional<JpegDataProperties> properties;
  if (readHeader(info, errors, data) && info.image_width <= INT32_MAX && info.image_height <= INT32_MAX) {
    // Taken from the header, but handed out only once every row has decoded without a warning.
    const JpegDataProperties read{static_cast<int>(info.image_width), static_cast<int>(info.image_height),
                                  info.num_components, info.data_precision};
    if (decodeEveryRow(info, errors)) properties = read;
  }
  jpeg_destroy_decompress(&info);
  return properties;
}

}  // namespace zyvocr::platform::imageio
