/*
 * Tells how many colour channels an ICC profile held in memory has, by letting lcms2 open it and
 * reading the colour space from its header.
 */
#include <lcms2.h>

#include <memory>

#include "platform/quartz/pdf_objects.h"

namespace zyvocr::platform::quartz {
namespace {

struct CloseProfile {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};

// lcms2 reports damaged profiles through a process-wide handler; we only look at the result.
void silence(cmsContext, cmsUInt32Number, const char*) {}

}  // namespace

std::optional<int> iccProfileComponentCount(std::string_view profile) {
  // Static, so the handler is installed once, on the first call.
  static const bool quiet = (cmsSetLogErrorHandler(silence), true);
  (void)quiet;
  // lcms2 takes a 32-bit length, so the cast below would cut a longer one.
  if (profile.empty() || profile.size() > 0xFFFFFFFFu) return std::nullopt;
  std::unique_ptr<void, CloseProfile> handle(
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  if (!handle) return std::nullopt;
  const cmsInt32Number components = cmsChannelsOfColorSpace(cmsGetColorSpace(handle.get()));
  if (components <= 0) return std::nullopt;
  return static_cast<int>(components);
}

}  // namespace zyvocr::platform::quartz
