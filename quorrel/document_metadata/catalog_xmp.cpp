#include "quorrel/document_metadata/catalog_xmp.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <exception>
#include <utility>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace quorrel::document_metadata {

namespace {

// Thrown by the sink once it holds enough; not a std::exception, so that qpdf's own handlers of
// filter failures let it through.
struct Enough {};

// Keeps the first kMaxXmpBytes + 1 bytes piped into it, then stops the pipe.
class BoundedSink : public Pipeline {
 public:
  BoundedSink() : Pipeline("xmp", nullptr) {}
  void write(unsigned char const* data, size_t len) override {
    const std::size_t room = kMaxXmpBytes + 1 - bytes.size();
    bytes.append(reinterpret_cast<const char*>(data), std::min(room, len));
    if (bytes.size() > kMaxXmpBytes) throw Enough{};
  }
  void finish() override {}
  std::string bytes;
};

// Pipes the stream's data, decoded or raw; false when decoding failed.
bool pipe(QPDFObjectHandle stream, BoundedSink& sink, qpdf_stream_decode_level_e level) {
  try {
    return stream.pipeStreamData(&sink, nullptr, 0, level, true, level != qpdf_dl_none);
  } catch (const Enough&) {
    return true;
  }
}

}  // namespace

std::optional<CatalogXmp> catalog_xmp(std::string_view pdf) {
  std::string content;
  try {
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    qpdf.processMemoryFile("document", pdf.data(), pdf.size());
    QPDFObjectHandle metadata = qpdf.getRoot().getKey("/Metadata");
    if (!metadata.isStream()) return std::nullopt;
    BoundedSink decoded;
    if (pipe(metadata, decoded, qpdf_dl_all)) {
      content = std::move(decoded.bytes);
    } else {
      BoundedSink raw;
      if (!pipe(metadata, raw, qpdf_dl_none)) return std::nullopt;
      content = std::move(raw.bytes);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  namespace unicode = zyvocr::base::unicode;
  CatalogXmp xmp;
  xmp.truncated = content.size() > kMaxXmpBytes;
  if (xmp.truncated) content.resize(kMaxXmpBytes);
  xmp.text = unicode::wellFormedUTF8(std::move(content));
  if (unicode::trimWhiteSpace(xmp.text).empty()) return std::nullopt;
  return xmp;
}

}  // namespace quorrel::document_metadata
