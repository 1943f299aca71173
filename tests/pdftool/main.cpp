// zyv-pdftool: developer commands over the PDF writers.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/pdftool/decide_command.h"
#include "tests/pdftool/flatten_command.h"
#include "tests/pdftool/hidden_text_command.h"

// Dispatches on the first argument and passes the rest on, so each command counts its arguments
// from its own first one. The command's status becomes the program's.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // The empty test comes first because front() needs at least one element.
  if (!arguments.empty() && arguments.front() == "hidden-text") {
    return zyvocr::pdftool::hiddenTextCommand({arguments.begin() + 1, arguments.end()});
  }
  if (!arguments.empty() && arguments.front() == "flatten") {
    return zyvocr::pdftool::flattenCommand({arguments.begin() + 1, arguments.end()});
  }
  if (!arguments.empty() && arguments.front() == "decide") {
    return zyvocr::pdftool::decideCommand({arguments.begin() + 1, arguments.end()});
  }
  // Reached with no command or an unknown one.
  std::fputs("usage: zyv-pdftool hidden-text <lines.json> <out.pdf>\n"
             "       zyv-pdftool flatten <in.pdf> <page-index> <out.pdf> [rotation]\n"
             "       zyv-pdftool decide <pdf> <document.json>\n",
             stderr);
  return 2;
}
