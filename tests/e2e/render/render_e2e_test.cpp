// The "render" command through the built helper: request on standard input, one reply line on
// standard output, or an error line and exit status 1 with no file left behind.
#include <gtest/gtest.h>

#include "base/json/json.h"
#include "platform/imageio/image_source.h"
#include "platform/imageio/testing/image_fixture.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

std::filesystem::path helper() { return testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper"; }

// Keeps the test's input files and the helper's temporary files in separate scratch folders, so
// that whatever a run leaves in the second one can be counted without the inputs getting in the
// way.
class RenderCommand : public ::testing::Test {
 protected:
  // Sends the encoded request as the whole of standard input and waits for the helper to end.
  // Without other arguments the command is "render".
  testing::ProgramResult run(const base::json::Value& request, std::vector<std::string> args = {"render"},
                             std::map<std::string, std::optional<std::string>> env = {}) {
    testing::RunOptions options;
    options.args = std::move(args);
    options.stdinBytes = base::json::encode(request);
    options.env = std::move(env);
    // Set after the caller's variables are moved in, so a TMPDIR among them is replaced and
    // leftovers() looks in the folder the helper was given.
    options.env["TMPDIR"] = tmp_.path().string();
    return testing::runProgram(helper(), options);
  }
  // Counts direct entries only: a folder left behind is one, however much it holds.
  std::size_t leftovers() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tmp_.path()), {}));
  }
  testing::ScratchDir files_;
  testing::ScratchDir tmp_;
};

TEST_F(RenderCommand, AnswersOneLineWithTheRenderedPage) {
  platform::pdfkit::testing::FixturePage page;
  page.content = platform::pdfkit::testing::filledRect(72, 72, 200, 200);
  const auto pdf = files_ / "letter.pdf";
  testing::writeFile(pdf, platform::pdfkit::testing::makePdf({page}));
  const auto result = run({{"path", pdf.string()}, {"maxLongEdge", 1000}});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  // Needed before the newline check: for empty output, find() gives npos and size() - 1 wraps
  // round to the same value, so that check would pass.
  ASSERT_FALSE(result.stdoutText.empty());
  // The first newline is also the last character, which means exactly one complete line.
  EXPECT_EQ(result.stdoutText.find('\n'), result.stdoutText.size() - 1);
  const auto reply = base::json::parse(result.stdoutText.substr(0, result.stdoutText.size() - 1));
  // The long edge becomes 1000 and the short one follows in proportion: for a letter page of 612
  // by 792 points, 612 * 1000 / 792 = 772.7, rounded to 773.
  EXPECT_EQ(reply["width"], 773);
  EXPECT_EQ(reply["height"], 1000);
  EXPECT_EQ(reply["rotation"], 0);
  // The image is opened after the helper has exited, so the file must outlive the process, and its
  // real pixel size must match the reply.
  const auto png = platform::imageio::ImageSource::open(reply["path"].get<std::string>());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->properties()->pixelWidth, 773);
  EXPECT_EQ(png->properties()->pixelHeight, 1000);
}

TEST_F(RenderCommand, FailuresAreErrorLinesWithStatusOne) {
  const auto notes = files_ / "notes.pdf";
  testing::writeFile(notes, "plain text\n");
  struct Case {
    base::json::Value request;
    std::string error;
  };
  const Case cases[] = {
      {{{"path", notes.string()}}, "PDF file invalid: " + notes.string() + "."},
      {{{"path", (files_ / "gone.png").string()}}, "Could not read image: " + (files_ / "gone.png").string() + "."},
      {base::json::Value::object(), std::string(base::json::kMissingMessage)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto result = run(c.request);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.stdoutText, "");
    // Parsing starts at the last opening brace, which skips any log output before the error
    // object. This holds only while that object is flat and its message has no brace.
    EXPECT_EQ(base::json::parse(result.stderrText.substr(result.stderrText.rfind('{')))["error"], c.error);
    // The folder is shared by all the cases, so a file left by one also fails those after it.
    EXPECT_EQ(leftovers(), 0u);
  }
}

// Each run starts a new process, so a command loads only the libraries its work needs: the image
// decoder (with the hundred libraries behind it) for image files, the PDF engine for PDFs, neither
// for a command that reads no file, and the text recogniser only when text is recognised.
TEST_F(RenderCommand, LoadsTheImageDecoderAndPdfEngineOnlyForTheirFiles) {
  platform::pdfkit::testing::FixturePage page;
  page.content = platform::pdfkit::testing::filledRect(72, 72, 200, 200);
  const auto pdf = files_ / "page.pdf";
  testing::writeFile(pdf, platform::pdfkit::testing::makePdf({page}));
  const auto png = files_ / "page.png";
  testing::writeFile(png, platform::imageio::testing::pngBytes(platform::imageio::testing::markBitmap(40, 30)));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    base::json::Value request;
    // Whether the image decoder and the PDF engine are expected to be loaded.
    bool decoder;
    bool engine;
  };
  const Case cases[] = {
      {"file-types", {"file-types"}, base::json::Value::object(), false, false},
      {"pdf", {"render"}, {{"path", pdf.string()}, {"maxLongEdge", 300}}, false, true},
      {"png", {"render"}, {{"path", png.string()}, {"maxLongEdge", 300}}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // LD_DEBUG=files makes the dynamic loader report on standard error each library it handles,
    // mixed with the helper's own output.
    const auto result = run(c.request, c.args, {{"LD_DEBUG", "files"}});
    // A run that failed early could have loaded too little to prove anything, so the test stops
    // here.
    ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
    EXPECT_EQ(result.stderrText.find("file=libvips.so") != std::string::npos, c.decoder);
    EXPECT_EQ(result.stderrText.find("libpdfium.so") != std::string::npos, c.engine);
    EXPECT_EQ(result.stderrText.find("libtesseract.so"), std::string::npos);
  }
}

}  // namespace
}  // namespace zyvocr
