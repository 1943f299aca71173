#include "ZyvOCRHelper/recognition/source_identity.h"

#include <cinttypes>
#include <cstdio>

#include <sys/stat.h>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/fs/system_path.h"

namespace zyvocr {

namespace {

std::string padded9(std::int64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%09" PRId64, value);
  return buffer;
}

}  // namespace

std::string ZyvOCRSourceIdentity::nanoseconds(std::int64_t seconds, std::int64_t nanos) {
  constexpr std::int64_t kBillion = 1'000'000'000;
  if (seconds > 0) return std::to_string(seconds) + padded9(nanos);
  if (seconds == 0) return std::to_string(nanos);
  if (nanos == 0) return std::to_string(seconds) + "000000000";
  // s < 0 < n: the value is -((-s - 1) × 10^9 + (10^9 - n)); -s - 1 cannot overflow.
  if (seconds == -1) return "-" + std::to_string(kBillion - nanos);
  return "-" + std::to_string(-(seconds + 1)) + padded9(kBillion - nanos);
}

ZyvOCRSourceIdentity::ZyvOCRSourceIdentity(const std::filesystem::path& path) {
  struct stat info {};
  if (path.empty() || base::fs::statPath(path, info) != 0 || !S_ISREG(info.st_mode)) {
    throw HelperError("Could not read source file identity: " + path.string() + ".");
  }
  // The device number is 64 bits wide here: written as an unsigned decimal, which equals the
  // signed 32-bit form for every device number that fits one.
  value = std::to_string(static_cast<std::uint64_t>(info.st_dev)) + ":" +
          std::to_string(static_cast<std::int64_t>(info.st_ino)) + ":" +
          std::to_string(static_cast<std::int64_t>(info.st_size)) + ":" +
          nanoseconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec) + ":" +
          nanoseconds(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
}

}  // namespace zyvocr
