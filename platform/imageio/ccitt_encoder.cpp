// CCITT group 4 through libtiff: the rows are written as one strip of an in-memory TIFF, whose raw
// strip is the coded data a PDF CCITTFaxDecode stream holds; the TIFF is then read back to check
// that it decodes to exactly the rows given.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/imageio/encoders.h"

namespace zyvocr::platform::imageio {

namespace {

struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
};

MemoryFile& fileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t readBytes(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = fileOf(handle);
  if (size < 0 || file.position >= file.bytes.size()) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(size), file.bytes.size() - file.position);
  std::memcpy(buffer, file.bytes.data() + file.position, count);
  file.position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t writeBytes(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = fileOf(handle);
  if (size < 0) return -1;
  const auto count = static_cast<std::size_t>(size);
  if (file.position + count > file.bytes.size()) file.bytes.resize(file.position + count);
  std::memcpy(file.bytes.data() + file.position, buffer, count);
  file.position += count;
  return size;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& file = fileOf(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = file.position;
  if (whence == SEEK_END) base = file.bytes.size();
  const std::uint64_t target = base + offset;
  if (target > (std::uint64_t{1} << 40)) return static_cast<toff_t>(-1);
  file.position = static_cast<std::size_t>(target);
  return target;
}

int closeFile(thandle_t) { return 0; }
toff_t fileSize(thandle_t handle) { return fileOf(handle).bytes.size(); }
int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPointer = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's messages would go to standard error: this handle's are dropped (a failure shows in
// the calls' results), without touching the process-wide handlers other users of libtiff set.
int dropMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TiffPointer openMemory(MemoryFile& file, const char* mode) {
  const std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), dropMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), dropMessage, nullptr);
  return TiffPointer(TIFFClientOpenExt("ccitt", mode, &file, readBytes, writeBytes, seekTo, closeFile, fileSize,
                                       noMap, noUnmap, options.get()));
}

}  // namespace

std::optional<std::string> encodeCcittGroup4(int width, int height, std::span<const std::uint8_t> rows) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  if (rows.size() != rowBytes * static_cast<std::size_t>(height)) return std::nullopt;
  // Group 4 codes 0 as white (MinIsWhite): the rows go in with their bits turned over, so that a
  // reader taking 0 as black (BlackIs1 false) gives back the DeviceGray bits we were given.
  std::vector<std::uint8_t> inverted(rows.begin(), rows.end());
  for (std::uint8_t& byte : inverted) byte = static_cast<std::uint8_t>(~byte);

  MemoryFile file;
  {
    TiffPointer tiff = openMemory(file, "w");
    if (!tiff) return std::nullopt;
    TIFF* t = tiff.get();
    if (!TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) ||
        !TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) ||
        !TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1) || !TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) ||
        !TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) ||
        !TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) ||
        !TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) ||
        !TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height))) {
      return std::nullopt;
    }
    if (TIFFWriteEncodedStrip(t, 0, inverted.data(), static_cast<tmsize_t>(inverted.size())) < 0) return std::nullopt;
    if (!TIFFWriteDirectory(t)) return std::nullopt;
  }

  file.position = 0;
  TiffPointer tiff = openMemory(file, "r");
  if (!tiff) return std::nullopt;
  TIFF* t = tiff.get();
  if (TIFFNumberOfStrips(t) != 1) return std::nullopt;
  const tmsize_t rawSize = TIFFRawStripSize(t, 0);
  if (rawSize <= 0) return std::nullopt;
  std::string coded(static_cast<std::size_t>(rawSize), '\0');
  if (TIFFReadRawStrip(t, 0, coded.data(), rawSize) != rawSize) return std::nullopt;
  std::vector<std::uint8_t> decoded(inverted.size());
  if (TIFFReadEncodedStrip(t, 0, decoded.data(), static_cast<tmsize_t>(decoded.size())) !=
          static_cast<tmsize_t>(decoded.size()) ||
      decoded != inverted) {
    return std::nullopt;
  }
  return coded;
}

}  // namespace zyvocr::platform::imageio
