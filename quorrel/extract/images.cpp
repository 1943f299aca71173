/*
 * Turns listed image objects into references and then spends those references to produce image
 * files. Stream buffers move into a reference and are taken out again during extraction, so a
 * second run over the same references would find no JPEG to pass on and no data to compare. Each
 * stream is looked up in the caller's cache first; a miss passes the JPEG on or has PDFium draw
 * the object for PNG encoding.
 */
#include "quorrel/extract/images.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/hash/siphash.h"
#include "pdfium/bitmap.h"
#include "pdfium/error.h"
#include "platform/imageio/bitmap.h"
#include "platform/imageio/encoders.h"
#include "quorrel/error/error.h"

namespace quorrel::extract {

namespace {

using types::ExtractedImage;
using types::ImageRef;

// The product is taken in double because two 32-bit sides can overflow 32 bits: 70000 by 70000 is
// 4,900,000,000, which would wrap to about 605 million. A product equal to the bound passes.
bool within_pixel_bound(double width, double height) {
  return width * height <= static_cast<double>(zyvocr::platform::imageio::kMaxBitmapPixels);
}

// The image rendered by PDFium and encoded as PNG; none when any step fails.
std::optional<types::ByteBuffer> rendered_png(const pdfium::Page& page, const ImageRef& ref) {
  // An image too large to hold as a bitmap is refused before PDFium draws it. PDFium draws it at
  // one pixel per unit of its placement, so a small image placed over a huge box counts too.
  if (!within_pixel_bound(ref.pixelWidth, ref.pixelHeight) || !within_pixel_bound(ref.bbox.width, ref.bbox.height)) {
    return std::nullopt;
  }
  try {
    const pdfium::Bitmap bitmap = page.render_image_object(ref.objectIndex);
    const int width = bitmap.width();
    const int height = bitmap.height();
    // The drawn size need not equal either size tested above, so it is tested again, and it must
    // be positive before the casts to unsigned.
    if (width <= 0 || height <= 0 || !within_pixel_bound(width, height)) return std::nullopt;
    return encode_png(bitmap.to_rgba(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  } catch (const pdfium::PdfiumError&) {
    return std::nullopt;
  } catch (const error::QuorrelError&) {
    return std::nullopt;
  }
}

ExtractedImage extracted(const ImageRef& ref, const std::string& format, types::SharedBytes bytes,
                         std::uint32_t pageNumber) {
  ExtractedImage image;
  image.id = ref.id;
  image.name = "img_" + ref.id + "." + format;
  image.format = format;
  image.bytes = std::move(bytes);
  image.bbox = ref.bbox;
  image.page = pageNumber;
  // The size comes from the reference, not from the rendered bitmap, so a PNG's own dimensions may
  // differ from it.
  image.width = ref.pixelWidth;
  image.height = ref.pixelHeight;
  image.rotation = ref.rotation;
  return image;
}

}  // namespace

std::vector<ImageRef> image_refs(std::vector<pdfium::ImageObjectInfo> objects, std::uint32_t pageNumber) {
  std::vector<ImageRef> refs;
  refs.reserve(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    pdfium::ImageObjectInfo& object = objects[i];
    ImageRef ref;
    // The id counts listed images, while objectIndex keeps the object's own index for PDFium: the
    // first listed image of page 3 is "p3_1" even if its index is 7.
    ref.id = "p" + std::to_string(pageNumber) + "_" + std::to_string(i + 1);
    ref.format = object.jpeg_data ? "jpg" : "png";
    ref.jpegData = std::move(object.jpeg_data);
    ref.data = std::move(object.data);
    ref.bbox = {object.x, object.y, object.width, object.height};
    ref.objectIndex = object.index;
    ref.pixelWidth = object.pixel_width;
    ref.pixelHeight = object.pixel_height;
    ref.rotation = object.rotation;
    ref.bitsPerPixel = object.bits_per_pixel;
    ref.colorspace = object.colorspace;
    refs.push_back(std::move(ref));
  }
  return refs;
}

ImageCache::Key ImageCache::key(const ImageRef& ref, std::span<const std::uint8_t> data) {
  zyvocr::base::hash::SipHash hash(0, 0, 1, 3);
  hash.update_u64(data.size());
  hash.update(data);
  return {hash.finish(), ref.pixelWidth, ref.pixelHeight, ref.bitsPerPixel, ref.colorspace};
}

std::size_t ImageCache::KeyHash::operator()(const Key& key) const {
  // The content hash is already uniform; the other fields only separate equal contents.
  return static_cast<std::size_t>(key.hash ^ (std::uint64_t{key.pixelWidth} << 32 | key.pixelHeight));
}

// The key only narrows the search and the bytes decide, so a hash collision cannot make two
// different images duplicates. The result points into a vector that add may reallocate, so it must
// be used before the next add.
const CachedImage* ImageCache::find(const Key& key, std::span<const std::uint8_t> data) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  for (const CachedImage& image : found->second) {
    if (std::equal(image.data.begin(), image.data.end(), data.begin(), data.end())) return &image;
  }
  return nullptr;
}

void ImageCache::add(const Key& key, CachedImage image) { entries_[key].push_back(std::move(image)); }

void ImageCache::remove_page(std::uint32_t page) {
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    std::erase_if(entry->second, [page](const CachedImage& image) { return image.page == page; });
    entry = entry->second.empty() ? entries_.erase(entry) : std::next(entry);
  }
}

ExtractedImages extract_images(const pdfium::Page& page, std::vector<ImageRef>& refs, std::uint32_t pageNumber,
                               ImageCache& cache) {
  ExtractedImages result;
  for (ImageRef& ref : refs) {
    // The buffers leave the reference here whatever happens to the image.
    std::optional<types::ByteBuffer> data = std::exchange(ref.data, std::nullopt);
    std::optional<types::ByteBuffer> jpeg = std::exchange(ref.jpegData, std::nullopt);
    std::optional<ImageCache::Key> key;
    if (data) {
      key = ImageCache::key(ref, *data);
      if (const CachedImage* earlier = cache.find(*key, *data)) {
        ExtractedImage duplicate = extracted(ref, earlier->format, earlier->bytes, pageNumber);
        // Duplicates are not added to the cache themselves, so this names the image that was
        // stored, not another duplicate.
        duplicate.duplicateOf = earlier->id;
        result.images.push_back(std::move(duplicate));
        continue;
      }
    }
    const std::string format = jpeg ? "jpg" : "png";
    std::optional<types::ByteBuffer> file = jpeg ? std::move(jpeg) : rendered_png(page, ref);
    if (!file) {
      ++result.failures;
      continue;
    }
    auto bytes = std::make_shared<const types::ByteBuffer>(std::move(*file));
    result.images.push_back(extracted(ref, format, bytes, pageNumber));
    // Only a success is stored: after a failed render, a later repeat is tried afresh and counted
    // again if it fails too. An image without data has no key and is neither compared nor stored.
    if (data) cache.add(*key, CachedImage{std::move(*data), ref.id, format, bytes, pageNumber});
  }
  return result;
}

types::ByteBuffer encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  try {
    return zyvocr::platform::imageio::encodePngRgba8(rgba, width, height);
  } catch (const std::runtime_error& failure) {
    // rendered_png catches this type, which is how a failed encoding becomes an empty result
    // there.
    throw error::QuorrelError(error::QuorrelError::Kind::Image, failure.what());
  }
}

}  // namespace quorrel::extract
