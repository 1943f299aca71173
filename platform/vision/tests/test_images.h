// Test fixtures for recognition: images read with Leptonica into plain grey buffers, barcode
// images drawn with ZXing's writer, and a character error rate against ground truth.
#pragma once

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "platform/vision/bitmap_view.h"

namespace zyvocr::platform::vision::testing {

struct OwnedGrey {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  BitmapView view() const { return {pixels.data(), width, height, width, 1}; }
};

inline OwnedGrey loadGrey(const std::filesystem::path& path) {
  setMsgSeverity(L_SEVERITY_WARNING);  // no "Info" chatter from the readers
  auto destroy = [](PIX* p) { pixDestroy(&p); };
  std::unique_ptr<PIX, decltype(destroy)> pix(pixRead(path.c_str()), destroy);
  if (!pix) throw std::runtime_error("cannot read " + path.string());
  std::unique_ptr<PIX, decltype(destroy)> grey(pixConvertTo8(pix.get(), 0), destroy);
  if (!grey) throw std::runtime_error("cannot convert " + path.string());
  OwnedGrey out;
  out.width = static_cast<int>(pixGetWidth(grey.get()));
  out.height = static_cast<int>(pixGetHeight(grey.get()));
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  const l_uint32* data = pixGetData(grey.get());
  const auto wpl = static_cast<std::size_t>(pixGetWpl(grey.get()));
  for (int y = 0; y < out.height; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wpl;
    for (int x = 0; x < out.width; ++x) {
      out.pixels[static_cast<std::size_t>(y * out.width + x)] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
    }
  }
  return out;
}

// Draws a barcode of `format` onto `canvas` at (left, top), `scale` pixels per module; a linear
// symbol's bars are `barHeight` pixels tall.
inline void drawBarcode(OwnedGrey& canvas, ZXing::BarcodeFormat format, const std::string& payload, int left, int top,
                        int scale, int barHeight = 0) {
  ZXing::MultiFormatWriter writer(format);
  writer.setMargin(0);
  const ZXing::BitMatrix matrix = writer.encode(payload, 0, 0);
  const int rows = barHeight > 0 ? barHeight : matrix.height() * scale;
  for (int y = 0; y < rows; ++y) {
    const int my = barHeight > 0 ? 0 : y / scale;
    for (int x = 0; x < matrix.width() * scale; ++x) {
      if (matrix.get(x / scale, my)) {
        canvas.pixels[static_cast<std::size_t>((top + y) * canvas.width + left + x)] = 0;
      }
    }
  }
}

inline OwnedGrey whiteCanvas(int width, int height) {
  OwnedGrey out;
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
  return out;
}

// A white canvas with a barcode of `format` drawn at (left, top), `scale` pixels per module.
inline OwnedGrey barcodeImage(ZXing::BarcodeFormat format, const std::string& payload, int canvasWidth,
                              int canvasHeight, int left, int top, int scale, int barHeight = 0) {
  OwnedGrey out = whiteCanvas(canvasWidth, canvasHeight);
  drawBarcode(out, format, payload, left, top, scale, barHeight);
  return out;
}

// Code points of a UTF-8 text with every run of white space made one space, ends trimmed.
inline std::u32string normalisedCodePoints(const std::string& utf8) {
  std::u32string out;
  bool pendingSpace = false;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0) cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (cp == ' ' || cp == '\n' || cp == '\r' || cp == '\t') {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(U' ');
    pendingSpace = false;
    out.push_back(cp);
  }
  return out;
}

// Edit distance between recognised and expected text over the expected text's length, after
// white space is normalised.
inline double characterErrorRate(const std::string& recognised, const std::string& expected) {
  const auto a = normalisedCodePoints(recognised);
  const auto b = normalisedCodePoints(expected);
  std::vector<std::size_t> prev(b.size() + 1);
  std::vector<std::size_t> cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0u : 1u)});
    }
    std::swap(prev, cur);
  }
  return b.empty() ? (a.empty() ? 0.0 : 1.0) : static_cast<double>(prev[b.size()]) / static_cast<double>(b.size());
}

// The whole file as text.
inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace zyvocr::platform::vision::testing
