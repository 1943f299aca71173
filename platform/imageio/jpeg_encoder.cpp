#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <vector>

#include "platform/imageio/encoders.h"

namespace zyvocr::platform::imageio {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}

void silentMessage(j_common_ptr) {}

std::uint16_t densityValue(double dpi) {
  const double v = std::round(dpi);
  if (!(v >= 1)) return 72;
  return v > 65535 ? 65535 : static_cast<std::uint16_t>(v);
}

bool compress(jpeg_compress_struct& cinfo, ErrorManager& errors, const Bitmap& bitmap, int quality,
              const std::optional<Density>& density, std::vector<JSAMPLE>& row, unsigned char** out,
              unsigned long* outSize) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = static_cast<JDIMENSION>(bitmap.width());
  cinfo.image_height = static_cast<JDIMENSION>(bitmap.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (density) {
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;
    cinfo.X_density = densityValue(density->dpiWidth);
    cinfo.Y_density = densityValue(density->dpiHeight);
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* src = bitmap.storageRow(static_cast<int>(cinfo.next_scanline));
    JSAMPLE* dst = row.data();
    for (int x = 0; x < bitmap.width(); ++x, src += 4, dst += 3) {
      const unsigned white = 255U - src[3];  // premultiplied colour over white
      dst[0] = static_cast<JSAMPLE>(src[0] + white);
      dst[1] = static_cast<JSAMPLE>(src[1] + white);
      dst[2] = static_cast<JSAMPLE>(src[2] + white);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

std::optional<std::string> encodeJpeg(const Bitmap& bitmap, double quality, const std::optional<Density>& density) {
  if (!std::isfinite(quality)) return std::nullopt;
  const int q = static_cast<int>(std::clamp(std::round(quality * 100), 1.0, 100.0));
  jpeg_compress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = errorExit;
  errors.base.output_message = silentMessage;
  std::vector<JSAMPLE> row(static_cast<std::size_t>(bitmap.width()) * 3);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool ok = compress(cinfo, errors, bitmap, q, density, row, &out, &outSize);
  jpeg_destroy_compress(&cinfo);
  // Copy out before freeing the encoder's buffer.
  std::string bytes = ok && out != nullptr ? std::string(reinterpret_cast<const char*>(out), outSize) : std::string();
  std::free(out);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace zyvocr::platform::imageio
