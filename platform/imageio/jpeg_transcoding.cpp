// Reading a JPEG file's header and re-coding its coefficients without loss.
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/imageio/encoders.h"
#include "platform/imageio/jpeg_errors.h"

namespace zyvocr::platform::imageio {

namespace {

// APP2, the application marker that carries ICC profiles.
constexpr int kIccMarker = JPEG_APP0 + 2;

bool isColorProfile(const jpeg_saved_marker_ptr marker) {
  // The 12 bytes are the 11 letters and their terminating zero. The length is tested first so that
  // a shorter marker is not read past its end.
  return marker->marker == kIccMarker && marker->data_length >= 12 &&
         std::memcmp(marker->data, "ICC_PROFILE", 12) == 0;
}

bool readHeaderKeepingProfiles(jpeg_decompress_struct& info, JpegErrorManager& errors, std::string_view data) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  // Must come between creating the structure and reading the header, or libjpeg discards these
  // markers. The limit exceeds the longest possible marker, so none is cut short.
  jpeg_save_markers(&info, kIccMarker, 0xFFFF);
  return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

// Only trivially destructible locals live between the setjmp and the libjpeg calls that may jump.
bool transcode(jpeg_decompress_struct& in, jpeg_compress_struct& out, JpegErrorManager& errors, unsigned char** bytes,
               unsigned long* size) {
  if (setjmp(errors.jump)) return false;
  // These are the quantized coefficients as stored. No pixels are computed, so nothing is rounded
  // again.
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
  if (coefficients == nullptr || in.err->num_warnings > 0) return false;
  jpeg_create_compress(&out);
  jpeg_mem_dest(&out, bytes, size);
  jpeg_copy_critical_parameters(&in, &out);
  // Builds Huffman tables fitted to this image, which is where bytes are saved. It has to follow
  // the parameter copy, which resets this setting to its default.
  out.optimize_coding = TRUE;
  jpeg_write_coefficients(&out, coefficients);
  // Markers can be written only after jpeg_write_coefficients has begun the file and before it is
  // finished. A long profile spans several markers, and list order keeps its pieces in sequence.
  for (jpeg_saved_marker_ptr marker = in.marker_list; marker != nullptr; marker = marker->next) {
    if (isColorProfile(marker)) jpeg_write_marker(&out, marker->marker, marker->data, marker->data_length);
  }
  // The coefficients are encoded here and belong to `in`, so the decompressor must not be finished
  // or destroyed earlier.
  jpeg_finish_compress(&out);
  jpeg_finish_decompress(&in);
  return in.err->num_warnings == 0;
}

}  // namespace

std::optional<JpegHeader> jpegHeader(std::string_view data) {
  jpeg_decompress_struct info{};
  JpegErrorManager errors{};
  info.err = quietJpegErrors(errors);
  std::optional<JpegHeader> header;
  if (readHeaderKeepingProfiles(info, errors, data) && info.image_width <= INT32_MAX && info.image_height <= INT32_MAX) {
    header.emplace(JpegHeader{static_cast<int>(info.image_width), static_cast<int>(info.image_height),
                              info.num_components, false});
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
      // One matching marker is enough; the profile itself is not checked.
      header->hasColorProfile = header->hasColorProfile || isColorProfile(marker);
    }
  }
  jpeg_destroy_decompress(&info);
  return header;
}

// Gives nothing when the data is damaged or the result is not strictly smaller, so a caller
// getting nothing still has its input to use.
std::optional<std::string> losslesslyOptimizedJpeg(std::string_view data) {
  jpeg_decompress_struct in{};
  jpeg_compress_struct out{};
  // One manager serves both structures: an error in either ends the whole re-coding.
  JpegErrorManager errors{};
  in.err = quietJpegErrors(errors);
  out.err = in.err;
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  const bool ok = readHeaderKeepingProfiles(in, errors, data) && transcode(in, out, errors, &bytes, &size);
  // If reading the header failed, `out` was never created. Its zeroed state makes this call do
  // nothing.
  jpeg_destroy_compress(&out);
  jpeg_destroy_decompress(&in);
  std::optional<std::string> result;
  if (ok && bytes != nullptr && size < data.size()) result.emplace(reinterpret_cast<const char*>(bytes), size);
  std::free(bytes);
  return result;
}

}  // namespace zyvocr::platform::imageio
