// Every request record decodes arbitrary bytes: only DecodingError may escape, and whatever
// decodes must encode again. The metadata request, which also decodes straight from the text, must
// come out the same both ways.
#include <cstdint>
#include <string>
#include <string_view>

#include "ZyvOCRHelper/protocol/export_records.h"
#include "ZyvOCRHelper/protocol/metadata_records.h"
#include "ZyvOCRHelper/protocol/ocr_records.h"

namespace {

template <class Record>
void decodeAndEncode(const zyvocr::base::json::Value& value) {
  try {
    const Record record = Record::fromJSON(value);
    (void)zyvocr::base::json::encode(record.toJSON());
  } catch (const zyvocr::base::json::DecodingError&) {
  }
}

template <class Decode>
std::string outcome(const Decode& decode) {
  try {
    return zyvocr::base::json::encode(decode().toJSON());
  } catch (const zyvocr::base::json::DecodingError& e) {
    return std::string(e.what()) + " at " + e.path();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string fromText = outcome([&] { return zyvocr::MetadataRequest::fromJSONText(text); });
  zyvocr::base::json::Value value;
  try {
    value = zyvocr::base::json::parse(text);
  } catch (const zyvocr::base::json::DecodingError& e) {
    if (fromText != std::string(e.what()) + " at ") __builtin_trap();
    return 0;
  }
  if (fromText != outcome([&] { return zyvocr::MetadataRequest::fromJSON(value); })) __builtin_trap();
  decodeAndEncode<zyvocr::OCRRequest>(value);
  decodeAndEncode<zyvocr::ExportRequest>(value);
  decodeAndEncode<zyvocr::MetadataRequest>(value);
  decodeAndEncode<zyvocr::SettingsPayload>(value);
  return 0;
}
