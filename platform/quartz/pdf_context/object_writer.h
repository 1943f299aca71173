// Writes a PDF file object by object as each is finished: numbers are handed out in order, every
// object goes to the sink at once with its offset recorded, and finish() adds one classic
// cross-reference table and a trailer holding only Size, Root, Info and ID. Nothing but the
// offsets stays in memory, so documents of any page count are written in bounded memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"

namespace zyvocr::platform::quartz {

using ZyvOCRPdfSyntax::Reference;
using ZyvOCRPdfSyntax::Value;

// Where the bytes go. write() or finish() throws std::system_error when they cannot be written (a
// file's writes are gathered, so a failure may surface at a later call).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
  // Makes everything written durable (a file is synced); nothing for memory.
  virtual void finish() = 0;
};

class PdfObjectWriter {
 public:
  // Writes the header at once.
  explicit PdfObjectWriter(ByteSink& sink);

  // A number for an object written later (every reserved number must be written before finish).
  Reference reserve();
  void write(Reference reference, const Value& value);
  // A stream object: `dictionary` without Length (it is set from the data).
  void writeStream(Reference reference, Value::Dictionary dictionary, std::string_view data);
  Reference add(const Value& value);
  Reference addStream(Value::Dictionary dictionary, std::string_view data);

  // The cross-reference table and trailer; `info` may be absent. Throws std::logic_error when a
  // reserved number was never written.
  void finish(Reference root, const Reference* info, const std::string& fileID);

  // Bytes written so far.
  std::int64_t offset() const { return offset_; }

 private:
  void put(std::string_view bytes);
  void begin(Reference reference);

  ByteSink& sink_;
  std::int64_t offset_ = 0;
  // Offset of each object by number - 1; -1 while reserved and unwritten.
  std::vector<std::int64_t> offsets_;
};

using ZyvOCRPdfSyntax::flateCompressed;

}  // namespace zyvocr::platform::quartz
