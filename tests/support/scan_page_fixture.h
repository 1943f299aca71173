// One-page PDFs built from images and a content stream, for the tests of what a page is made of and
// how scan pages are redrawn. Header-only over PdfFixtureBuilder; JPEG data comes from our encoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/imageio/encoders.h"
#include "tests/support/pdf_fixture.h"

namespace zyvocr::testing {

struct FixtureImage {
  std::string name;            // resource name without "/"
  std::string dictionary;      // entries inside << >> without Length
  std::string data;            // stored bytes
};

struct ScanPageLayout {
  std::string mediaBox = "[0 0 612 792]";
  std::string content;
  std::vector<FixtureImage> images;
  // Further entries of the page dictionary, the catalog and the resources.
  std::string pageEntries;
  std::string catalogEntries;
  std::string resourceEntries;
  // Further objects (numbered from 20 up), e.g. ICC profiles or structure elements.
  std::vector<std::pair<std::int64_t, std::string>> objects;
};

// Objects: 1 catalog, 2 page tree, 3 the page, 4 its content, 5 a Helvetica font (/F1), images
// from 6 on in the order given.
inline PdfFixtureBuilder scanPageDocument(const ScanPageLayout& layout) {
  PdfFixtureBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R " + layout.catalogEntries + " >>");
  builder.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  std::string xObjects;
  for (std::size_t i = 0; i < layout.images.size(); ++i) {
    xObjects += "/" + layout.images[i].name + " " + std::to_string(6 + i) + " 0 R ";
  }
  builder.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + layout.mediaBox +
                        " /Resources << /Font << /F1 5 0 R >> /XObject << " + xObjects + ">> " + layout.resourceEntries +
                        " >> /Contents 4 0 R " + layout.pageEntries + " >>");
  builder.stream(4, "", layout.content);
  builder.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < layout.images.size(); ++i) {
    builder.stream(static_cast<std::int64_t>(6 + i), layout.images[i].dictionary, layout.images[i].data);
  }
  for (const auto& [number, body] : layout.objects) builder.raw(number, body);
  return builder;
}

// A JPEG of width × height pixels (1 or 3 components) in a smooth pattern, so that every pixel
// differs a little from its neighbours.
inline std::string patternJpeg(int width, int height, int components = 3) {
  const auto jpeg = platform::imageio::encodeJpegSamples(
      width, height, components,
      [width, components](int y, std::span<std::uint8_t> row) {
        for (int x = 0; x < width; ++x) {
          for (int c = 0; c < components; ++c) {
            row[static_cast<std::size_t>(x * components + c)] = static_cast<std::uint8_t>((x * (c + 1) + y * 3) & 0xFF);
          }
        }
      },
      0.9, std::nullopt);
  if (!jpeg) throw std::runtime_error("JPEG encoding failed");
  return *jpeg;
}

// The image dictionary of an 8-bit DCT image of that size.
inline std::string jpegImageDictionary(int width, int height, const std::string& colorSpace = "/DeviceRGB",
                                       const std::string& more = "") {
  return "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
         " /ColorSpace " + colorSpace + " /BitsPerComponent 8 /Filter /DCTDecode " + more;
}

// The content that draws one image over a whole Letter page.
inline std::string fullPageDraw(const std::string& name = "Im0", const std::string& matrix = "612 0 0 792 0 0") {
  return "q " + matrix + " cm /" + name + " Do Q";
}

}  // namespace zyvocr::testing
