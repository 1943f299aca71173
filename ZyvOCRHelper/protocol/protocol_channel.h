// The helper protocol channel: a private duplicate of the original standard output that carries
// only whole JSON lines, while descriptor 1 itself is pointed at standard error so stray library
// output can never land between protocol lines.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

// One protocol line written in pieces, for an answer too large to hold encoded whole. The channel's
// lock is held from construction to finish(), so the line stays whole among other threads' lines.
// A line cannot be taken back: whatever can fail to encode must be encoded before the first piece
// is sent.
class ProtocolLineWriter {
 public:
  ProtocolLineWriter();
  ProtocolLineWriter(const ProtocolLineWriter&) = delete;
  ProtocolLineWriter& operator=(const ProtocolLineWriter&) = delete;

  // Encoded JSON text waiting to be sent; append to it.
  std::string& text() { return pending_; }
  // Sends the waiting text once it has grown past a chunk.
  void sendIfFull();
  // Sends the rest, then the line feed. Throws HelperError when the reader has gone.
  void finish();

 private:
  void send();

  std::unique_lock<std::mutex> lock_;
  std::string pending_;
};

// From now on a line that cannot be sent at once gives up (HelperError, as for a reader that has
// gone) as soon as `flag` is non-zero, rather than wait for a reader that stopped reading: a cancel
// must not hang on a full pipe. The flag must outlive the process's writes (a static).
void stopProtocolWritesWhen(const std::atomic<int>& flag);

// Reads standard input to its end; no bytes count as "{}". A request larger than 64 MiB fails with
// the decoder's format message.
std::string readRequestBytes();

// The request read and decoded; records that can decode straight from the text do so.
template <class Request>
Request readJSON() {
  const std::string bytes = readRequestBytes();
  if constexpr (requires(std::string_view text) { Request::fromJSONText(text); }) {
    return Request::fromJSONText(bytes);
  } else {
    return Request::fromJSON(base::json::parse(bytes));
  }
}

// Writes {"error": message} and a line feed to standard error. Never fails.
void writeError(const std::exception& error);
void writeErrorMessage(const std::string& message);

}  // namespace zyvocr
