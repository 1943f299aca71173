/*
 * Runs OCR on one image file and prints a line for each result: four box numbers, the confidence
 * and the text. parse turns the command line into OcrArguments and refuses combinations that do
 * not fit together. The image is then decoded, an HTTP or Tesseract engine is chosen, and rasterOf
 * lays out the pixels in the form that engine prefers. The engine must therefore exist before the
 * raster is built. Wrong usage gives 2; an image that cannot be decoded or a caught exception
 * gives 1.
 */
#include "pdfium/tools/qprobe_ocr.h"

#include <charconv>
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
#include "quorrel/ocr/http_simple/http_ocr_engine.h"
#include "quorrel/ocr/tesseract/tesseract_ocr_engine.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

// This is 32768, the size handed to createThumbnail when the image is decoded.
constexpr std::int64_t kLargestSide = 1 << 15;
// Used when the image has no properties or states no horizontal resolution.
constexpr float kDpiWhenUnstated = 300.0f;

// tessdata belongs to the local engine; server, headers and hedges belong to the HTTP one. parse
// never returns a mixture of the two.
struct OcrArguments {
  std::string image;
  std::string language = "eng";
  std::optional<std::string> tessdata;
  std::optional<std::string> server;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint64_t> hedges;
};

// Reads whole numbers separated by commas and appends them to out: "0,250,900" adds 0, 250 and
// 900. A sign, a space or an empty part before a comma makes it fail. Numbers read before the
// failure stay in out, which does no harm because parse then drops the whole result.
bool parseHedges(std::string_view text, std::vector<std::uint64_t>& out) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    // Without a comma, find gives npos and substr takes all that is left; the same value ends the
    // loop below.
    const std::string_view part = text.substr(0, comma);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc{} || end != part.data() + part.size()) return false;
    out.push_back(value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return !out.empty();
}

std::optional<OcrArguments> parse(int argc, char** argv) {
  if (argc < 3) return std::nullopt;
  OcrArguments arguments;
  arguments.image = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Each option takes a value, so this can be checked before the option is known. An option in
    // last place has none and is refused.
    if (i + 1 >= argc) return std::nullopt;
    // Moves past the value as well, so the loop's own step lands on the next option.
    const std::string value = argv[++i];
    if (option == "--lang") {
      arguments.language = value;
    } else if (option == "--tessdata") {
      arguments.tessdata = value;
    } else if (option == "--ocr-server") {
      arguments.server = value;
    } else if (option == "--header") {
      // Splits at the first colon only, so "A:b:c" gives the name A and the value b:c. A space
      // after the colon stays in the value.
      const std::size_t colon = value.find(':');
      if (colon == std::string::npos) return std::nullopt;
      arguments.headers.emplace_back(value.substr(0, colon), value.substr(colon + 1));
    } else if (option == "--hedge") {
      if (!parseHedges(value, arguments.hedges)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  // Checked after the loop, so the order in which the options were typed does not matter.
  if (arguments.tessdata && arguments.server) return std::nullopt;
  if (!arguments.server && (!arguments.headers.empty() || !arguments.hedges.empty())) return std::nullopt;
  return arguments;
}

// The decoded image as the engine wants it: one byte a pixel (luminance) or three (RGB), with
// premultiplied colour undone over white so transparent areas read as paper.
std::vector<std::uint8_t> rasterOf(const zyvocr::platform::imageio::Bitmap& bitmap, bool grey) {
  std::vector<std::uint8_t> raster;
  // Widened before multiplying, so that a large image does not overflow int.
  raster.reserve(static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height()) *
                 (grey ? 1u : 3u));
  for (int row = 0; row < bitmap.height(); ++row) {
    // The row pointer is fetched afresh for each row, so the code does not rely on rows lying next
    // to each other in memory.
    const std::uint8_t* pixel = bitmap.storageRow(row);
    for (int x = 0; x < bitmap.width(); ++x, pixel += 4) {
      // Over white, a premultiplied channel c with alpha a becomes c + 255 - a. Half-transparent
      // red stored as 64, 0, 0 with alpha 128 gives 191, 127, 127. Since premultiplied c is at
      // most a, the sum stays within 255 and needs no clamp.
      const int white = 255 - pixel[3];
      const int r = pixel[0] + white;
      const int g = pixel[1] + white;
      const int b = pixel[2] + white;
      if (grey) {
        // The weights add up to 1000 and the 500 rounds to nearest: 191, 127, 127 gives 146636 /
        // 1000, so 146, and white stays 255.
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
  try {
    const auto source = zyvocr::platform::imageio::ImageSource::open(arguments->image);
    // A file that does not open and one that does not decode both end up as an empty bitmap and
    // share one message.
    const auto bitmap = source ? source->createThumbnail(kLargestSide) : std::nullopt;
    if (!bitmap) {
      std::fprintf(stderr, "qprobe: cannot decode the image %s\n", arguments->image.c_str());
      return 1;
    }
    std::unique_ptr<quorrel::ocr::OcrEngine> engine;
    if (arguments->server) {
      engine = std::make_unique<quorrel::ocr::http_simple::HttpOcrEngine>("http", *arguments->server, arguments->headers,
                                                             arguments->hedges);
    } else {
      engine = std::make_unique<quorrel::ocr::tesseract::TesseractOcrEngine>(arguments->tessdata);
    }
    // source is not null here, because a bitmap can only have come from it.
    const auto properties = source->properties();
    quorrel::ocr::OcrOptions options;
    options.language = arguments->language;
    options.dpi = properties && properties->dpiWidth ? static_cast<float>(*properties->dpiWidth) : kDpiWhenUnstated;
    // recognize is given a width and a height but no channel count, so the raster must have the
    // layout this engine asked for.
    const std::vector<std::uint8_t> raster = rasterOf(*bitmap, engine->prefers_grayscale());
    const auto words = engine->recognize(raster, static_cast<std::uint32_t>(bitmap->width()),
                                         static_cast<std::uint32_t>(bitmap->height()), options);
    for (const quorrel::ocr::OcrResult& word : words) {
      // The text comes last, so spaces in it cannot be mistaken for a column break.
      std::printf("%s %s %s %s %s %s\n", number(word.bbox[0]).c_str(), number(word.bbox[1]).c_str(),
                  number(word.bbox[2]).c_str(), number(word.bbox[3]).c_str(), number(word.confidence).c_str(),
                  word.text.c_str());
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qprobe: %s\n", error.what());
    return 1;
  }
}

}  // namespace qprobe
