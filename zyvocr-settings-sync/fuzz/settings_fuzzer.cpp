// The bridge's input and the suite file are read from bytes nobody checked: decoding may only
// fail with DecodingError, the file actions' reading never fails, and a suite file that decodes
// encodes and decodes again.
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "extensions/shared/extension_settings.h"
#include "platform/defaults/defaults_value.h"
#include "zyvocr-settings-sync/app_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zyvocr;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)settings_sync::decodeAppSettings(bytes);
  } catch (const base::json::DecodingError& e) {
    (void)settings_sync::describeDecodingError(e);
  }
  (void)ZyvOCRElectronSettings::decode(bytes);
  (void)ZyvOCRActionExtensionSettings::words(bytes);
  if (const auto values = platform::defaults::decodeSuiteFile(bytes)) {
    const auto again = platform::defaults::decodeSuiteFile(platform::defaults::encodeSuiteFile(*values));
    if (!again || again->size() != values->size()) throw std::logic_error("suite file did not read back");
  }
  return 0;
}
