/*
 * Builds a one-page PDF in memory around one prepared image and saves it under the input's stem.
 * image_pdf_bytes appends objects to a PdfBuffer, which records the byte offset where each one
 * starts; those offsets become the cross-reference table, so the bytes must be appended in their
 * final order. Object numbers are settled before anything is written, which lets the image name
 * its mask and the page name its content ahead of them.
 */
#include "quorrel/conversion/image_pdf.h"

#include <cstdio>
#include <vector>

#include <zlib.h>

#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/unicode/convert.h"
#include "quorrel/conversion/private_file.h"
#include "quorrel/error/error.h"

namespace quorrel::conversion {

namespace {

using error::QuorrelError;

// Largest image file read whole.
constexpr std::size_t kMaxImageFileBytes = std::size_t{1} << 30;

std::string dimension(float points) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(points));
  return text;
}

// An entry must be exactly 20 bytes, the space before the newline included, so that readers can
// seek straight to it. The first object starts at 9, right after the header line, and gives
// 0000000009.
std::string offset_entry(std::size_t offset) {
  char text[32];
  std::snprintf(text, sizeof text, "%010zu 00000 n \n", offset);
  return text;
}

class PdfBuffer {
 public:
  PdfBuffer() { bytes_.reserve(64 * 1024); }
  PdfBuffer& operator<<(std::string_view text) {
    bytes_.append(text);
    return *this;
  }
  PdfBuffer& operator<<(std::uint64_t number) { return *this << std::string_view(std::to_string(number)); }
  // Notes where object `number` starts.
  void begin_object(int number) {
    offsets_.emplace_back(number, bytes_.size());
    *this << std::uint64_t(number) << " 0 obj\n";
  }
  std::size_t size() const { return bytes_.size(); }
  // Offsets in object-number order.
  std::vector<std::size_t> offsets() const {
    std::vector<std::size_t> sorted(offsets_.size());
    // Works only when the numbers given to begin_object are 1 to n with no gap or repeat, since n
    // is also the vector's size. Their order is free: image_pdf_bytes begins object 1 next to
    // last.
    for (const auto& [number, offset] : offsets_) sorted[static_cast<std::size_t>(number - 1)] = offset;
    return sorted;
  }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
  std::vector<std::pair<int, std::size_t>> offsets_;
};

struct PageGeometry {
  std::uint32_t width;
  std::uint32_t height;
  Resolution dpi;
};

}  // namespace

std::string deflate(std::string_view bytes) {
  // compressBound is the worst case for this input, so the output can't run out of room. compress2
  // then overwrites size with the length really used.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                               reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 3);
  if (status != Z_OK) {
    throw QuorrelError(QuorrelError::Kind::Io, std::string("compression failed: ") + zError(status));
  }
  out.resize(size);
  return out;
}

std::string image_pdf_bytes(const ImagePayload& image) {
  const auto* jpeg = std::get_if<EncodedJpeg>(&image);
  const auto* raw = std::get_if<RawPixels>(&image);
  const bool has_alpha = raw != nullptr && raw->alpha.has_value();
  const PageGeometry geometry = jpeg ? PageGeometry{jpeg->width, jpeg->height, jpeg->dpi}
                                     : PageGeometry{raw->width, raw->height, raw->dpi};
  constexpr int kImage = 2;
  constexpr int kMask = 3;
  // With alpha the numbers are mask 3, page 4, content 5 and catalog 6, and size is 7. Without it
  // page, content and catalog are 3, 4 and 5, and size is 6. The size counts the free entry 0 too;
  // number 1 is the page tree.
  const int page = has_alpha ? 4 : 3;
  const int content = page + 1;
  const int catalog = content + 1;
  const int size = catalog + 1;
  // A point is 1/72 inch. Each axis has its own resolution, so non-square pixels keep their
  // physical shape; neither resolution may be zero.
  const float page_width = static_cast<float>(geometry.width) * 72.0f / geometry.dpi.x;
  const float page_height = static_cast<float>(geometry.height) * 72.0f / geometry.dpi.y;
  const std::string size_text =
      " /Width " + std::to_string(geometry.width) + " /Height " + std::to_string(geometry.height);

  PdfBuffer pdf;
  pdf << "%PDF-1.4\n";
  pdf.begin_object(kImage);
  if (jpeg) {
    const char* colour_space =
        jpeg->components == 1 ? "/DeviceGray" : jpeg->components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
    // Inverted CMYK would show as a negative without its decode array.
    const char* decode = jpeg->inverted_cmyk ? " /Decode [1 0 1 0 1 0 1 0]" : "";
    pdf << "<< /Type /XObject /Subtype /Image" << size_text << " /ColorSpace " << colour_space
        << " /BitsPerComponent 8" << decode << " /Filter /DCTDecode /Length " << std::uint64_t(jpeg->bytes.size())
        << " >>\n"
        << "stream\n" << jpeg->bytes << "\nendstream\nendobj\n";
  } else {
    const std::string rgb = deflate(raw->rgb);
    pdf << "<< /Type /XObject /Subtype /Image" << size_text
        << " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " << std::uint64_t(rgb.size());
    if (has_alpha) pdf << " /SMask " << std::uint64_t(kMask) << " 0 R";
    pdf << " >>\nstream\n" << rgb << "endstream\nendobj\n";
    if (has_alpha) {
      const std::string alpha = deflate(*raw->alpha);
      pdf.begin_object(kMask);
      pdf << "<< /Type /XObject /Subtype /Image" << size_text
          << " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length "
          << std::uint64_t(alpha.size()) << " >>\nstream\n" << alpha << "endstream\nendobj\n";
    }
  }
  pdf.begin_object(page);
  pdf << "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 " << dimension(page_width) << " " << dimension(page_height)
      << "] /Contents " << std::uint64_t(content) << " 0 R /Resources << /XObject << /Im" << std::uint64_t(kImage)
      << " " << std::uint64_t(kImage) << " 0 R >> >> >>\nendobj\n";
  // PDF draws an image into a 1 by 1 square, so the matrix scales that square to the page. The
  // numbers are formatted like the MediaBox, so both edges agree, and Im2 must match the name in
  // the page's resources.
  const std::string drawing = "q\n" + dimension(page_width) + " 0 0 " + dimension(page_height) + " 0 0 cm\n/Im" +
                              std::to_string(kImage) + " Do\nQ";
  pdf.begin_object(content);
  pdf << "<< /Length " << std::uint64_t(drawing.size()) << " >>\nstream\n" << drawing << "\nendstream\nendobj\n";
  pdf.begin_object(1);
  pdf << "<< /Type /Pages /Kids [ " << std::uint64_t(page) << " 0 R ] /Count 1 >>\nendobj\n";
  pdf.begin_object(catalog);
  pdf << "<< /Type /Catalog /Pages 1 0 R >>\nendobj\n";

  // Taken before the xref keyword is appended, since startxref must point at that keyword.
  const std::size_t xref = pdf.size();
  pdf << "xref\n0 " << std::uint64_t(size) << "\n0000000000 65535 f \n";
  for (const std::size_t offset : pdf.offsets()) pdf << offset_entry(offset);
  pdf << "trailer\n<< /Size " << std::uint64_t(size) << " /Root " << std::uint64_t(catalog) << " 0 R >>\nstartxref\n"
      << std::uint64_t(xref) << "\n%%EOF\n";
  return pdf.take();
}

std::string convert_image_to_pdf(const std::filesystem::path& input, const std::filesystem::path& output_dir) {
  const std::string stem = input.stem().string();
  if (stem.empty() || !zyvocr::base::unicode::isValidUTF8(stem)) {
    throw QuorrelError(QuorrelError::Kind::Conversion, "the image's file name has no usable stem");
  }
  std::string bytes;
  try {
    bytes = zyvocr::base::fs::readFile(input, kMaxImageFileBytes);
  } catch (const zyvocr::base::fs::FileError& e) {
    throw io_error(e.posixErrno());
  }
  // The whole PDF exists before the output file is touched, so a decoding failure leaves an
  // earlier PDF as it was.
  const std::string pdf = image_pdf_bytes(prepare_image(input.string(), std::move(bytes)));
  const std::filesystem::path output = output_dir / (stem + ".pdf");
  write_private_file(output, pdf, ExistingFile::replace);
  // Only the stem was checked as UTF-8; the folder part may still hold other bytes.
  return zyvocr::base::unicode::wellFormedUTF8(output.string());
}

}  // namespace quorrel::conversion
