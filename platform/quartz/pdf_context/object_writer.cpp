/*
 * Turns values into numbered PDF objects and passes them to a sink, keeping a running byte count
 * from which each object's offset is taken. A number is reserved first; begin() then stamps it
 * with the current offset and the body follows in the same call. finish() reads the stamps back to
 * build the table, so all output has to go through put(), which keeps the count.
 */
#include "platform/quartz/pdf_context/object_writer.h"

#include <cstdio>
#include <stdexcept>


namespace zyvocr::platform::quartz {

PdfObjectWriter::PdfObjectWriter(ByteSink& sink) : sink_(sink) {
  // The comment of four high bytes tells transfer programs that the file is binary.
  put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

void PdfObjectWriter::put(std::string_view bytes) {
  sink_.write(bytes);
  offset_ += static_cast<std::int64_t>(bytes.size());
}

Reference PdfObjectWriter::reserve() {
  // The number is the new length, so the first object is 1 and uses slot 0; object 0 is the free
  // entry that finish() writes itself.
  offsets_.push_back(-1);
  return Reference{static_cast<std::int64_t>(offsets_.size()), 0};
}

void PdfObjectWriter::begin(Reference reference) {
  // Only a slot still at -1 may begin: a second write would move the recorded offset away from the
  // first copy.
  if (reference.number < 1 || reference.number > static_cast<std::int64_t>(offsets_.size()) ||
      reference.generation != 0 || offsets_[static_cast<std::size_t>(reference.number - 1)] != -1) {
    throw std::logic_error("PDF object written twice or never reserved");
  }
  offsets_[static_cast<std::size_t>(reference.number - 1)] = offset_;
  put(std::to_string(reference.number) + " 0 obj\n");
}

void PdfObjectWriter::write(Reference reference, const Value& value) {
  begin(reference);
  std::string text = ZyvOCRPdfSyntax::serialize(value);
  text += "\nendobj\n";
  put(text);
}

void PdfObjectWriter::writeStream(Reference reference, Value::Dictionary dictionary, std::string_view data) {
  begin(reference);
  dictionary["Length"] = Value::makeInteger(static_cast<std::int64_t>(data.size()));
  std::string text = ZyvOCRPdfSyntax::serialize(Value::makeDictionary(std::move(dictionary)));
  text += "\nstream\n";
  put(text);
  put(data);
  put("\nendstream\nendobj\n");
}

Reference PdfObjectWriter::add(const Value& value) {
  const Reference reference = reserve();
  write(reference, value);
  return reference;
}

Reference PdfObjectWriter::addStream(Value::Dictionary dictionary, std::string_view data) {
  const Reference reference = reserve();
  writeStream(reference, std::move(dictionary), data);
  return reference;
}

void PdfObjectWriter::finish(Reference root, const Reference* info, const std::string& fileID) {
  for (const std::int64_t objectOffset : offsets_) {
    if (objectOffset < 0) throw std::logic_error("a reserved PDF object was never written");
  }
  // Taken before the table is put, because startxref must name the byte where the table begins.
  const std::int64_t xref = offset_;
  std::string table = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (const std::int64_t objectOffset : offsets_) {
    // Each entry must be exactly 20 bytes, since readers seek by index. The header takes 15 bytes,
    // so the first object written gets 0000000015.
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(objectOffset));
    table += entry;
  }
  Value::Dictionary trailer{
      {"Size", Value::makeInteger(static_cast<std::int64_t>(offsets_.size()) + 1)},
      {"Root", Value::makeReference(root)},
      {"ID", Value::makeArray({Value::makeString(fileID), Value::makeString(fileID)})},
  };
  if (info != nullptr) trailer["Info"] = Value::makeReference(*info);
  table += "trailer\n" + ZyvOCRPdfSyntax::serialize(Value::makeDictionary(std::move(trailer)));
  table += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  put(table);
  sink_.finish();
}

}  // namespace zyvocr::platform::quartz
