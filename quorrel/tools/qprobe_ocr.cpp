/*
 * Decodes one image file, turns it into the raster the chosen OCR engine prefers and prints the
 * words the engine finds. The engine is chosen before the raster is built, because its preference
 * decides between one and three bytes a pixel. Bad arguments end with 2 and an image that cannot
 * be decoded ends with 1.
 */
#include "quorrel/tools/qprobe_ocr.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/trace/format.h"
#include "platform/imageio/image_source.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/ocr/engine_choice.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

constexpr std::int64_t kLargestSide = 1 << 15;
constexpr float kDpiWhenUnstated = 300.0f;

struct OcrArguments {
  std::string image;
  quorrel::config::QuorrelConfig config;  // the engine's settings
};

// Options here take one value each, consumed by the increment inside the call. An option that is
// not recognised and one whose value is refused both give nullopt. Whether the options agree is
// tested after the loop, so their order on the command line does not matter.
std::optional<OcrArguments> parse(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  OcrArguments arguments;
  arguments.image = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::optional<bool> read = readOcrEngineOption(option, argv[++i], arguments.config);
    if (!read || !*read) return std::nullopt;
  }
  if (!ocrEngineOptionsAgree(arguments.config)) return std::nullopt;
  return arguments;
}

// The decoded image as the engine wants it: one byte a pixel (luminance) or three (RGB), with
// premultiplied colour undone over white so transparent areas read as paper.
std::vector<std::uint8_t> rasterOf(const zyvocr::platform::imageio::Bitmap& bitmap, bool grey) {
  std::vector<std::uint8_t> raster;
  raster.reserve(static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height()) *
                 (grey ? 1u : 3u));
  for (int row = 0; row < bitmap.height(); ++row) {
    const std::uint8_t* pixel = bitmap.storageRow(row);
    for (int x = 0; x < bitmap.width(); ++x, pixel += 4) {
      // With premultiplied colour, blending over white just adds what alpha leaves uncovered: a
      // channel of 100 at alpha 128 becomes 100 + 127 = 227, and a fully transparent pixel becomes
      // 255. The sum fits a byte as long as a channel does not exceed its alpha.
      const int white = 255 - pixel[3];
      const int r = pixel[0] + white;
      const int g = pixel[1] + white;
      const int b = pixel[2] + white;
      if (grey) {
        // The weights add up to 1000 and the 500 rounds to nearest: white gives 255500 / 1000 =
        // 255, pure red 76745 / 1000 = 76.
        raster.push_back(static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000));
      } else {
        raster.push_back(static_cast<std::uint8_t>(r));
        raster.push_back(static_cast<std::uint8_t>(g));
        raster.push_back(static_cast<std::uint8_t>(b));
      }
    }
  }
  return raster;
}

}  // namespace

int ocr(int argc, char** argv) {
  const std::optional<OcrArguments> arguments = parse(argc, argv);
  if (!arguments) {
    std::fputs("usage: qprobe ocr <image> [--lang L] [--tessdata DIR | --ocr-server URL "
               "[--header NAME:VALUE]... [--hedge MS,...]]\n",
               stderr);
    return 2;
  }
  const auto source = zyvocr::platform::imageio::ImageSource::open(arguments->image);
  // A source that did not open skips the thumbnail call, so both failures reach the same message.
  const auto bitmap = source ? source->createThumbnail(kLargestSide) : std::nullopt;
  if (!bitmap) {
    std::fprintf(stderr, "qprobe: cannot decode the image %s\n", arguments->image.c_str());
    return 1;
  }
  quorrel::config::QuorrelConfig config = arguments->config;
  config.ocr_enabled = true;
  const std::shared_ptr<const quorrel::ocr::OcrEngine> engine = quorrel::ocr::choose_ocr_engine(config);
  const auto properties = source->properties();
  quorrel::ocr::OcrOptions options;
  options.language = config.ocr_language;
  // The horizontal resolution stands for both directions.
  options.dpi = properties && properties->dpiWidth ? static_cast<float>(*properties->dpiWidth) : kDpiWhenUnstated;
  const std::vector<std::uint8_t> raster = rasterOf(*bitmap, engine->prefers_grayscale());
  const auto words = engine->recognize(raster, static_cast<std::uint32_t>(bitmap->width()),
                                       static_cast<std::uint32_t>(bitmap->height()), options);
  for (const quorrel::ocr::OcrResult& word : words) {
    std::printf("%s %s %s %s %s %s\n", number(word.bbox[0]).c_str(), number(word.bbox[1]).c_str(),
                number(word.bbox[2]).c_str(), number(word.bbox[3]).c_str(), number(word.confidence).c_str(),
                word.text.c_str());
  }
  return 0;
}

}  // namespace qprobe
