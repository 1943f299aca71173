// Guards the host's side of a file action: which selections the activation rule lets through (as
// a file manager types the files), the exit status of each way a request ends, and the window's
// lines on standard error.
#include "extensions/host/host.h"

#include <cstdio>
#include <string_view>

#include <gtest/gtest.h>

#include "extensions/host/stderr_window.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr::extension_host {
namespace {

using zyvocr::testing::ScratchDir;
using zyvocr::testing::writeFile;

TEST(ActivationRule, SelectionsAsAFileManagerTypesThem) {
  const ScratchDir dir;
  writeFile(dir / "a.pdf", zyvocr::testing::textDocument(1).build());
  writeFile(dir / "b.pdf", zyvocr::testing::textDocument(1).build());
  writeFile(dir / "notes.txt", "hello\n");
  writeFile(dir / "latin1.txt", "caf\xE9\n");
  writeFile(dir / "report.odt", std::string("PK\x03\x04\x14\x00\x00\x00", 8));
  writeFile(dir / "page.png", zyvocr::testing::readFile(zyvocr::testing::sourceDir() / "samples/sample-page.png"));

  ActivationRule exactlyOne{ActivationRule::Quantifier::exactlyOne,
                            {"com.adobe.pdf", "public.image", "public.plain-text"}, "one file"};
  ActivationRule every{ActivationRule::Quantifier::every, {"com.adobe.pdf", "public.image"}, "images and PDFs"};
  struct Case {
    std::vector<std::string> files;
    bool exactlyOneAccepts;
    bool everyAccepts;
  };
  const Case cases[] = {
      {{"a.pdf"}, true, true},
      {{"page.png"}, true, true},
      {{"notes.txt"}, true, false},
      {{"latin1.txt"}, true, false},  // named as text: offered, and refused later when read
      {{"a.pdf", "b.pdf"}, false, true},
      {{"a.pdf", "report.odt"}, true, false},
      {{"report.odt"}, false, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> paths;
    for (const auto& file : c.files) paths.push_back((dir / file).string());
    const auto items = selectionItems(paths);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().attachments.size(), paths.size());
    EXPECT_EQ(exactlyOne.accepts(items), c.exactlyOneAccepts) << c.files.front() << " +" << c.files.size() - 1;
    EXPECT_EQ(every.accepts(items), c.everyAccepts) << c.files.front() << " +" << c.files.size() - 1;
  }
  // Only a request of exactly one item is offered.
  auto two = selectionItems({(dir / "a.pdf").string()});
  two.push_back(two.front());
  EXPECT_FALSE(exactlyOne.accepts(two));
  EXPECT_FALSE(every.accepts({}));
}

TEST(ActionHost, ExitStatusOfEachEnding) {
  using Outcome = ExtensionRequest::Outcome;
  EXPECT_EQ(exitStatus(Outcome(std::vector<ExtensionItem>{})), 0);
  EXPECT_EQ(exitStatus(Outcome(RequestError{"NSCocoaErrorDomain", 3072, "Expected at least one supported file."})), 1);
  EXPECT_EQ(exitStatus(Outcome(RequestError{"NSCocoaErrorDomain", 3072, std::nullopt})), 2);
  EXPECT_EQ(exitStatus(std::nullopt), 2);
}

std::string written(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

TEST(StderrWindow, LogAndProgressLines) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    StderrTextView log(out);  // not a terminal: no bold codes
    log.appendStatus(StyledText::bold("-- header --\n"));
    log.appendStatus(StyledText::small("Copied notes.txt.\n"));
    StderrProgressIndicator progress(out);
    progress.setDoubleValue(0);  // nothing to show before a maximum
    progress.setMaxValue(3);
    progress.setMaxValue(3);  // unchanged: no new line
    progress.incrementBy(1);
    progress.incrementBy(0.5);
  }
  EXPECT_EQ(written(out), "-- header --\nCopied notes.txt.\nprogress 0/3\nprogress 1/3\nprogress 1.5/3\n");
  std::fclose(out);
  EXPECT_EQ(progressNumber(1e6), "1000000");
  EXPECT_EQ(progressNumber(-2), "-2");
}

TEST(StderrWindow, ControlCharactersAreEscapedOnOneLine) {
  const struct {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {"a\nb\tc\rd\n", R"(a\nb\tc\rd)" "\n"},  // only the closing line break stays
      {std::string_view("\0\x1b[2J\x7f", 6), R"(\x00\x1B[2J\x7F)"},
      {"\u0085\u009b\u00a0\u00e9", R"(\u0085\u009B)" "\u00a0\u00e9"},  // C1 only
      {"\xe0\xc2\x85 \xff", "\xe0" R"(\u0085)" " \xff"},  // bytes that are no UTF-8 stay
  };
  for (const auto& c : cases) EXPECT_EQ(escapedControlCharacters(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace zyvocr::extension_host
