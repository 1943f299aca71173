// The one place this layer touches qpdf: reading a page's decoded content streams.
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <stdexcept>

#include "platform/quartz/content_scanner.h"

namespace zyvocr::platform::quartz {
namespace {

// Collects decoded stream bytes and refuses to grow past the page bound.
class BoundedCollector : public Pipeline {
 public:
  BoundedCollector(std::string& out) : Pipeline("zyvocr content collector", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t length) override {
    if (length > ContentScannerLimits::pageContentBytes - out_.size()) {
      throw std::length_error("page content too large");
    }
    out_.append(reinterpret_cast<const char*>(data), length);
  }
  void finish() override {}

 private:
  std::string& out_;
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

}  // namespace zyvocr::platform::quartz
