// qpdf reading an open file through positioned reads: it must read exactly what qpdf reads from
// the same bytes in memory, sound or damaged, and survive the file shrinking underneath.
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "base/fs/fd.h"
#include "base/tempfile/tempfile.h"
#include "pdfium/qpdf_file_input.h"

namespace quorrel::pdfium {
namespace {

// A document of several 64 KiB blocks: 500 pages, each with its own uncompressed content, written
// without object streams, so objects, lines and the cross-reference straddle block edges.
std::string longDocument() {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper pages(pdf);
  for (int i = 0; i < 500; ++i) {
    std::string content = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(i + 1) + ") Tj ET\n";
    content += std::string(static_cast<std::size_t>(i % 7) * 97, '%') + "\n";
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>"));
    page.replaceKey("/Contents", pdf.newStream(content));
    pages.addPage(page, false);
  }
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  writer.setCompressStreams(false);
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.write();
  const auto written = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(written->getBuffer()), written->getSize());
}

// What qpdf makes of a read document: its page count, whether it warned, and the document as
// qpdf writes it again.
struct Reading {
  std::size_t pages = 0;
  bool warned = false;
  std::string rewritten;
  bool operator==(const Reading&) const = default;
};

Reading readingOf(QPDF& pdf) {
  Reading reading;
  reading.pages = pdf.getAllPages().size();
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  writer.write();
  const auto written = writer.getBufferSharedPointer();
  reading.rewritten.assign(reinterpret_cast<const char*>(written->getBuffer()), written->getSize());
  reading.warned = pdf.anyWarnings();
  return reading;
}

TEST(QpdfFileInput, ReadsWhatQpdfReadsFromTheSameBytes) {
  const std::string sound = longDocument();
  ASSERT_GT(sound.size(), 3u * 64 * 1024);
  std::string badStartXref = sound;
  badStartXref.replace(badStartXref.rfind("startxref") + 10, 3, "999");
  std::string carriageReturns = sound;
  std::replace(carriageReturns.begin(), carriageReturns.end(), '\n', '\r');
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The damaged ones make qpdf scan the whole file line by line to rebuild its cross-reference.
  const Case cases[] = {{"sound", sound}, {"startxref pointing nowhere", badStartXref},
                        {"CR line ends, rebuilt", carriageReturns}};
  const auto dir = zyvocr::base::tempfile::TempDir::create("qpdf-input");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "document.pdf";
    std::ofstream(path, std::ios::binary) << c.bytes;
    const zyvocr::base::fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    QPDF fromFile;
    fromFile.setSuppressWarnings(true);
    process_descriptor(fromFile, fd.get(), path.string());
    QPDF fromMemory;
    fromMemory.setSuppressWarnings(true);
    fromMemory.processMemoryFile("document", c.bytes.data(), c.bytes.size());
    const Reading expected = readingOf(fromMemory);
    EXPECT_EQ(expected.pages, 500u);
    EXPECT_TRUE(readingOf(fromFile) == expected);
    // The caller's descriptor is shared, not moved.
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
  }
}

TEST(QpdfFileInput, AFileCutShortAfterOpeningReadsAsEnded) {
  const std::string bytes = longDocument();
  const auto dir = zyvocr::base::tempfile::TempDir::create("qpdf-input");
  const auto path = dir.path() / "document.pdf";
  std::ofstream(path, std::ios::binary) << bytes;
  const zyvocr::base::fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  process_descriptor(pdf, fd.get(), path.string());
  std::filesystem::resize_file(path, bytes.size() / 3);
  // The pages past the cut no longer read: qpdf warns or throws, and nothing faults.
  std::size_t readable = 0;
  try {
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      if (page.getObjectHandle().getKey("/Contents").isStream()) ++readable;
    }
  } catch (const std::exception&) {
  }
  EXPECT_TRUE(pdf.anyWarnings() || readable < 500u);
}

}  // namespace
}  // namespace quorrel::pdfium
