/*
 * Generates page text from the page number alone, so repeated calls give identical lines.
 * knownTextPageLines is the one source: the expected text and the drawn PDF both come from it and
 * therefore agree.
 */
#include "bench/support/known_text_pages.h"

#include "platform/pdfkit/testing/pdf_fixture.h"

namespace zyvocr::bench {

namespace {

const char* const kWords[] = {"quarterly", "report", "invoice",  "customer", "balance", "payment", "shipping",
                              "account",   "total",  "received", "order",    "number",  "delivery", "schedule",
                              "office",    "market", "product",  "service",  "contract", "period"};

}  // namespace

std::vector<std::string> knownTextPageLines(int page) {
  std::vector<std::string> lines{"Page " + std::to_string(page + 1) + " of the benchmark document"};
  // Unsigned arithmetic wraps by definition, so the sequence is repeatable. The + 1 keeps page 0
  // from starting at state 0.
  unsigned state = 2654435761u * static_cast<unsigned>(page + 1);
  for (int line = 0; line < 52; ++line) {
    std::string text;
    for (int word = 0; word < 10; ++word) {
      state = state * 1103515245u + 12345u;
      if (!text.empty()) text += ' ';
      // The low bits of such a generator repeat after short periods, so the word is picked from
      // the higher ones.
      text += kWords[(state >> 16) % (sizeof kWords / sizeof kWords[0])];
    }
    text += " " + std::to_string(1000 + (state >> 8) % 9000) + ".";
    lines.push_back(text);
  }
  return lines;
}

std::string knownTextPageText(int page) {
  std::string text;
  for (const auto& line : knownTextPageLines(page)) text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::string knownTextPdf(int pageCount) {
  std::vector<platform::pdfkit::testing::FixturePage> pages;
  for (int i = 0; i < pageCount; ++i) {
    platform::pdfkit::testing::FixturePage page;
    page.content = "BT /F1 9 Tf 13 TL 40 750 Td\n";
    // Lines enter the PDF string unescaped, so words must not hold parentheses or backslashes. The
    // 53 lines at 13-point leading run from y = 737 down to 61.
    for (const auto& line : knownTextPageLines(i)) page.content += "(" + line + ") '\n";
    page.content += "ET\n";
    pages.push_back(page);
  }
  return platform::pdfkit::testing::makePdf(pages);
}

}  // namespace zyvocr::bench
