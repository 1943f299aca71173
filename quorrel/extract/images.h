// The image side of a page's extraction: the page's image objects as image references and, when
// asked, as extracted images: a complete JPEG stream as found, anything else rendered to PNG.
// An image whose stream bytes, pixel size, bits per pixel and colour space repeat an earlier one
// of the same extraction (on this page or an earlier one) is reported as its duplicate and shares
// its bytes; soft masks are not compared.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdfium/page.h"
#include "quorrel/types/image.h"

namespace quorrel::extract {

// Images narrower or lower than this many points are left out of a page's references.
inline constexpr float kMinImageSize = 25;
// Images wider and higher than this fraction of the page are backgrounds, left out too.
inline constexpr float kMaxImagePageFraction = 0.9f;

// The listed image objects of page `pageNumber`, in order, as references "p{page}_{n}" (n from
// 1), "jpg" when the object is a complete JPEG stream and "png" otherwise. The objects' byte
// buffers move into the references.
std::vector<types::ImageRef> image_refs(std::vector<pdfium::ImageObjectInfo> objects, std::uint32_t pageNumber);

struct CachedImage {
  types::ByteBuffer data;  // the raw stream bytes, compared byte for byte
  std::string id;
  std::string format;
  types::SharedBytes bytes;  // the extracted image's bytes, shared with its duplicates
  std::uint32_t page = 0;
};

// The images seen during one extraction call, by content key.
class ImageCache {
 public:
  struct Key {
    std::uint64_t hash = 0;  // SipHash-1-3, keys 0, of the data's length (64-bit little-endian) and bytes
    std::uint32_t pixelWidth = 0;
    std::uint32_t pixelHeight = 0;
    std::uint32_t bitsPerPixel = 0;
    std::int32_t colorspace = 0;
    bool operator==(const Key&) const = default;
  };

  static Key key(const types::ImageRef& ref, std::span<const std::uint8_t> data);

  // The image seen earlier under `key` whose data equals `data`; null when none.
  const CachedImage* find(const Key& key, std::span<const std::uint8_t> data) const;
  void add(const Key& key, CachedImage image);
  // Forgets the images of a page whose extraction failed.
  void remove_page(std::uint32_t page);

 private:
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  std::unordered_map<Key, std::vector<CachedImage>, KeyHash> entries_;
};

struct ExtractedImages {
  std::vector<types::ExtractedImage> images;
  // Images that could not be rendered (also those beyond the bitmap pixel bound), rendered to
  // nothing, or could not be encoded.
  std::uint32_t failures = 0;
};

// The images of the references of page `pageNumber`, in order, duplicates of images already in
// `cache` marked as such; the new ones are added to it. Every reference leaves without its byte
// buffers. Never throws for one image: its failure is counted.
ExtractedImages extract_images(const pdfium::Page& page, std::vector<types::ImageRef>& refs, std::uint32_t pageNumber,
                               ImageCache& cache);

// An 8-bit RGBA PNG of straight RGBA rows (4 × width bytes each), fast compression, adaptive row
// filters. Throws QuorrelError (Image) with the encoder's message when it cannot be made.
types::ByteBuffer encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

}  // namespace quorrel::extract
