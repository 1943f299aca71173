// zyv-pdftool decide: the replacement decision of each page of a mixed document, one line each.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/source_pages_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr::testing {
namespace {

TEST(DecideTool, PrintsOneLinePerPageOfAMixedDocument) {
  ScratchDir dir;
  // Each page is built for one outcome, in the order of the expected lines: text that the
  // observation confirms, a plain scan, two half-page images side by side with text over them,
  // text that the observation contradicts, and a filled rectangle with neither text nor image. The
  // two images are 459 by 1188 pixels on 306 by 792 points, which is 108 dpi in both directions.
  const std::vector<TestPage> pages{
      {textContent("Hello world", 72, 700), "", {}, {}},
      scanPage(),
      {"q 306 0 0 792 0 0 cm /ImL Do Q q 306 0 0 792 306 0 cm /ImR Do Q\n" + textContent("Old text", 72, 700, 3), "",
       {{"ImL", jpegImageDictionary(459, 1188), patternJpeg(459, 1188)},
        {"ImR", jpegImageDictionary(459, 1188), patternJpeg(459, 1188)}},
       {}},
      {textContent("Wrong words", 72, 700), "", {}, {}},
      {"0 0 1 rg 100 100 200 200 re f", "", {}, {}},
  };
  const auto pdf = dir / "mixed.pdf";
  writeFile(pdf, documentOf(pages));
  // The arrays go by page index, so each needs five entries, one per page above. The path is a
  // dummy because the PDF is passed to the tool as an argument.
  const std::string json = R"({"path":"ignored","kind":"pdf",
    "observations":[
      [{"text":"Hello world","box":{"x":0.1,"y":0.8,"width":0.5,"height":0.04}}],
      [{"text":"One","box":{"x":0.1,"y":0.8,"width":0.5,"height":0.04}},
       {"text":"Two","box":{"x":0.1,"y":0.6,"width":0.5,"height":0.04}},
       {"text":"Three","box":{"x":0.1,"y":0.4,"width":0.5,"height":0.04}}],
      [{"text":"New text","box":{"x":0.1,"y":0.8,"width":0.5,"height":0.04}}],
      [{"text":"Right words","box":{"x":0.1,"y":0.8,"width":0.5,"height":0.04}}],
      [{"text":"First","box":{"x":0.1,"y":0.8,"width":0.5,"height":0.04}},
       {"text":"Second","box":{"x":0.1,"y":0.6,"width":0.5,"height":0.04}}]],
    "texts":[],
    "visualOcrPages":[false,false,false,true,false],
    "textEditedPages":[false,false,true,true,false]})";
  // Pages 3 and 4 read soundly on their own; only edited text replaces such a layer.
  const auto documentFile = dir / "document.json";
  writeFile(documentFile, json);
  const auto result = runProgram(binaryDir() / "tests/pdftool/zyv-pdftool",
                                                  {"decide", pdf.string(), documentFile.string()});
  EXPECT_EQ(result.exitStatus, 0) << result.stderrText;
  // The counts are the observations of each page, with "line" in the singular for one. The
  // unchanged page has an observation too but prints no count.
  EXPECT_EQ(result.stdoutText,
            "unchanged\nscan (3 lines)\nrasterizedScan (1 line)\nrepairedTextLayer (1 line)\npreservedContent (2 lines)\n");
}

}  // namespace
}  // namespace zyvocr::testing
