// The "render" command through the built helper: request on standard input, one reply line on
// standard output, or an error line and exit status 1 with no file left behind.
#include <gtest/gtest.h>

#include "base/json/json.h"
#include "platform/imageio/image_source.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

std::filesystem::path helper() { return testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper"; }

class RenderCommand : public ::testing::Test {
 protected:
  testing::ProgramResult run(const base::json::Value& request) {
    testing::RunOptions options;
    options.args = {"render"};
    options.stdinBytes = base::json::encode(request);
    options.env["TMPDIR"] = tmp_.path().string();
    return testing::runProgram(helper(), options);
  }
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
  ASSERT_FALSE(result.stdoutText.empty());
  EXPECT_EQ(result.stdoutText.find('\n'), result.stdoutText.size() - 1);
  const auto reply = base::json::parse(result.stdoutText.substr(0, result.stdoutText.size() - 1));
  EXPECT_EQ(reply["width"], 773);
  EXPECT_EQ(reply["height"], 1000);
  EXPECT_EQ(reply["rotation"], 0);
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
    EXPECT_EQ(base::json::parse(result.stderrText.substr(result.stderrText.rfind('{')))["error"], c.error);
    EXPECT_EQ(leftovers(), 0u);
  }
}

}  // namespace
}  // namespace zyvocr
