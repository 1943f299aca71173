// Every request record decodes arbitrary bytes: only DecodingError may escape, and whatever
// decodes must encode again.
#include <cstdint>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zyvocr::base::json::Value value;
  try {
    value = zyvocr::base::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const zyvocr::base::json::DecodingError&) {
    return 0;
  }
  decodeAndEncode<zyvocr::OCRRequest>(value);
  decodeAndEncode<zyvocr::ExportRequest>(value);
  decodeAndEncode<zyvocr::MetadataRequest>(value);
  decodeAndEncode<zyvocr::SettingsPayload>(value);
  return 0;
}
