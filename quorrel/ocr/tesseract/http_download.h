// One HTTP(S) GET streamed into a file, bounded in time and size.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quorrel::ocr::tesseract {

struct DownloadLimits {
  // Longest wait for the connection (TLS included).
  std::chrono::milliseconds connect_timeout{30000};
  // The transfer ends once no data has arrived for this long.
  std::chrono::seconds stall_timeout{60};
  // Largest body accepted.
  std::uint64_t max_bytes = 0;
};

struct DownloadResult {
  // The final status, after redirects; 0 when no answer came.
  long status = 0;
  // Why the transfer failed; empty when the whole body was received (whatever the status).
  std::string failure;
};

// GETs `address`, following redirects (to HTTPS only), with TLS verification on. The body of a
// 2xx answer is written to `fd`; any other status writes nothing and ends the transfer at once.
DownloadResult download_to_file(const std::string& address, int fd, const DownloadLimits& limits);

}  // namespace quorrel::ocr::tesseract
