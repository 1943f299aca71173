// Reading stream bytes through qpdf, always within a bound: a page's decoded content streams, and
// one stream's bytes decoded or as stored.
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <stdexcept>

#include "platform/quartz/content_scanner.h"
#include "platform/quartz/pdf_objects.h"

namespace zyvocr::platform::quartz {
namespace {

// Collects decoded stream bytes and refuses to grow past the page bound.
class BoundedCollector : public Pipeline {
 public:
  BoundedCollector(std::string& out, std::size_t maxBytes = ContentScannerLimits::pageContentBytes)
      : Pipeline("zyvocr stream collector", nullptr), out_(out), maxBytes_(maxBytes) {}
  void write(unsigned char const* data, size_t length) override {
    if (length > maxBytes_ - out_.size()) throw std::length_error("stream too large");
    out_.append(reinterpret_cast<const char*>(data), length);
  }
  void finish() override {}

 private:
  std::string& out_;
  std::size_t maxBytes_;
};

}  // namespace

std::optional<std::string> pageContents(const QPDFObjectHandle& page) {
  try {
    QPDFObjectHandle dictionary = page;  // qpdf's accessors are not const
    if (!dictionary.isDictionary()) return std::nullopt;
    QPDFObjectHandle contents = dictionary.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isNull()) return std::string();
    if (contents.isStream()) {
      streams.push_back(contents);
    } else if (contents.isArray()) {
      for (int index = 0; index < contents.getArrayNItems(); ++index) {
        QPDFObjectHandle item = contents.getArrayItem(index);
        if (!item.isStream()) return std::nullopt;
        streams.push_back(item);
      }
    } else {
      return std::nullopt;
    }
    std::string joined;
    BoundedCollector collector(joined);
    for (std::size_t index = 0; index < streams.size(); ++index) {
      if (index > 0) {
        const unsigned char lineFeed = '\n';
        collector.write(&lineFeed, 1);
      }
      // A stream qpdf cannot decode completely (unknown filter, damaged data) fails the page.
      if (!streams[index].pipeStreamData(&collector, 0, qpdf_dl_all, true, true)) return std::nullopt;
    }
    return joined;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> streamBytes(const QPDFObjectHandle& stream, StreamForm form, std::size_t maxBytes) {
  try {
    QPDFObjectHandle handle = stream;
    if (!handle.isStream()) return std::nullopt;
    std::string bytes;
    BoundedCollector collector(bytes, maxBytes);
    if (form == StreamForm::stored) {
      // Nothing is filtered here, so qpdf's answer says nothing: a read failure throws.
      handle.pipeStreamData(&collector, 0, qpdf_dl_none, true, false);
      return bytes;
    }
    if (!handle.pipeStreamData(&collector, 0, qpdf_dl_all, true, true)) return std::nullopt;
    return bytes;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace zyvocr::platform::quartz
