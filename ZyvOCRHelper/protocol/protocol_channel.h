// The helper protocol channel: a private duplicate of the original standard output that carries
// only whole JSON lines, while descriptor 1 itself is pointed at standard error so stray library
// output can never land between protocol lines.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "base/json/json.h"

namespace zyvocr {

// Duplicates descriptor 1 as the protocol channel and points descriptor 1 at standard error.
// Throws HelperError with the fixed messages when either step fails.
void reserveStandardOutputForHelperProtocol();

// The channel's descriptor once reserved. It is close-on-exec: a child that is to write protocol
// lines gets it as its standard output explicitly.
std::optional<int> helperProtocolOutput();

// Writes one compact sorted-key JSON object and a line feed to the channel (standard output before
// the reservation) under one process-wide lock, so lines from several threads never interleave.
// Throws the encoder's error before writing anything; throws HelperError when the reader has gone.
void writeJSONLine(const base::json::Value& value);

template <class Record>
  requires requires(const Record& r) { r.toJSON(); }
void writeJSONLine(const Record& record) {
  writeJSONLine(record.toJSON());
}

// Reads standard input to its end and parses it; no bytes count as "{}". A request larger than
// 64 MiB fails with the decoder's format message.
base::json::Value readRequestJSON();

template <class Request>
Request readJSON() {
  return Request::fromJSON(readRequestJSON());
}

// Writes {"error": message} and a line feed to standard error. Never fails.
void writeError(const std::exception& error);
void writeErrorMessage(const std::string& message);

}  // namespace zyvocr
