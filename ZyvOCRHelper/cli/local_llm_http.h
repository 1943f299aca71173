// Plain HTTP to the local OCR AI runtime on 127.0.0.1: one blocking exchange with a time-out,
// answering the status and body. Proxies from the environment are never used, so page images
// cannot leave the machine.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zyvocr {

struct CliHTTPRequest {
  std::string url;  // "http://127.0.0.1:<port>/..."
  std::string method = "GET";
  std::optional<std::string> jsonBody;  // sent with Content-Type application/json
};

struct CliHTTPResponse {
  long status = 0;
  std::string body;  // empty when there is none
};

// The reply, or HelperError "Timed out waiting for OCR AI runtime." after `timeout`, or the
// transport error's message.
CliHTTPResponse cliHTTPData(const CliHTTPRequest& request, std::chrono::milliseconds timeout);

}  // namespace zyvocr
