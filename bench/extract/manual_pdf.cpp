/*
 * Lays out a synthetic PDF from a page count, writing the content operators by hand and leaving
 * the file structure to the fixture builder. One fixed advance table drives line wrapping, right
 * alignment and centring, and also goes into the fonts as their widths, so layout and reader
 * agree. Each page seeds its own word stream from its index, so its words do not depend on other
 * pages. Fonts, pages and contents refer to each other by fixed object numbers, which must change
 * together.
 */
#include "bench/extract/manual_pdf.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <string>
#include <vector>

#include "base/fs/files.h"
#include "bench/support/measured_run.h"
#include "tests/support/pdf_fixture.h"

namespace zyvocr::bench {

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// Advances in thousandths of the size, by code from 32 to 126: a fixed table stands in for the
// fonts' own, so the page layout and what each reader measures stay the same on every machine.
int advance(char c) {
  if (c == ' ') return 318;
  if (c >= '0' && c <= '9') return 636;
  if (c >= 'A' && c <= 'Z') return 684;
  // The narrow and wide letters must be tested before the a to z range, which would otherwise give
  // them 580.
  if (c == 'i' || c == 'l' || c == 'j' || c == 't' || c == 'f') return 300;
  if (c == 'm' || c == 'w') return 900;
  if (c >= 'a' && c <= 'z') return 580;
  return 400;
}

// Sums whole thousandths and scales once at the end: "A4" at size 10 gives 684 + 636 = 1320, so
// 13.2 points.
float width(const std::string& text, float size) {
  int sum = 0;
  for (const char c : text) sum += advance(c);
  return static_cast<float>(sum) * size / 1000.0f;
}

// One entry per code from FirstChar 32 to LastChar 126, 95 in all, as the font dictionary needs.
std::string widths() {
  std::string out;
  for (int code = 32; code <= 126; ++code) out += std::to_string(advance(static_cast<char>(code))) + " ";
  return out;
}

// PDF string text: the words hold no parentheses or backslashes.
std::string shown(const std::string& text) { return "(" + text + ")"; }

// Fixed notation, because PDF numbers have no exponent form.
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

// A deterministic word stream: a linear congruential generator over a fixed vocabulary.
class Words {
 public:
  explicit Words(std::uint32_t seed) : state_(seed) {}
  std::string next() {
    static const std::vector<std::string> vocabulary = {
        "the", "printer", "tray", "paper", "settings", "menu", "select", "press", "button", "display", "network",
        "cable", "power", "light", "status", "error", "clear", "jam", "cartridge", "replace", "toner", "drum", "unit",
        "cover", "open", "close", "firmly", "until", "clicks", "check", "that", "model", "warranty", "service",
        "center", "contact", "manual", "section", "page", "chapter", "figure", "table", "install", "driver",
        "software", "computer", "wireless", "connection", "Wi-Fi", "USB", "2.4", "GHz", "A4", "Letter", "scan",
        "copy", "fax", "duplex", "quality", "draft", "normal", "high", "resolution", "600", "dpi", "mode", "saving"};
    state_ = state_ * 1664525u + 1013904223u;
    // The low bits of such a generator repeat with short periods, so the index comes from the bits
    // above them.
    return vocabulary[(state_ >> 8) % vocabulary.size()];
  }

 private:
  std::uint32_t state_;
};

// Lines of at most `maxWidth` points at `size`.
std::vector<std::string> paragraph(Words& words, int wordCount, float size, float maxWidth) {
  std::vector<std::string> lines;
  std::string line;
  for (int i = 0; i < wordCount; ++i) {
    const std::string word = words.next();
    const std::string candidate = line.empty() ? word : line + " " + word;
    // A word wider than the column still gets a line of its own, since an empty line is not
    // pushed.
    if (width(candidate, size) > maxWidth && !line.empty()) {
      // Here i is the word that did not fit: when word 22 overflows, the line before it ends in a
      // full stop.
      lines.push_back(line + (i % 11 == 0 ? "." : ""));
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.empty()) lines.push_back(line + ".");
  return lines;
}

// BT resets the text matrix, so Td takes x and y as page coordinates, not as an offset from
// earlier text.
std::string text(const std::string& font, float size, float x, float y, const std::string& body) {
  return "BT /" + font + " " + number(size) + " Tf " + number(x) + " " + number(y) + " Td " + shown(body) + " Tj ET\n";
}

std::string pageContent(int page, int pageCount) {
  Words words(static_cast<std::uint32_t>(page) * 7919u + 17u);
  std::string content;
  content += text("FB", 16, 54, 740, "Chapter " + std::to_string(page / 6 + 1) + " section " + std::to_string(page + 1) +
                                        ": " + words.next() + " " + words.next());
  // Two columns of body text; a price table takes the lower part of every third page.
  const bool table = page % 3 == 2;
  const float bodySize = 9.5f, leading = 12.0f, columnWidth = 240.0f;
  // Body baselines stay above this height: 330 clears the table title at 300, and 80 clears the
  // note at 64 and the page number at 36.
  const float bottom = table ? 330.0f : 80.0f;
  for (int column = 0; column < 2; ++column) {
    const float x = column == 0 ? 54.0f : 318.0f;
    float y = 712.0f;
    while (y > bottom) {
      for (const std::string& line : paragraph(words, 40, bodySize, columnWidth)) {
        // Drops the rest of a paragraph that reaches the bottom. Its 40 words are already drawn,
        // so the paragraph length also shifts the words that follow on the page.
        if (y <= bottom) break;
        content += text("FR", bodySize, x, y, line);
        y -= leading;
      }
      y -= leading / 2;
    }
  }
  if (table) {
    content += text("FB", 11, 54, 300, "Replacement parts and prices");
    content += "0.5 w 54 292 m 558 292 l S\n";
    for (int row = 0; row < 16; ++row) {
      const float y = 276.0f - 14.0f * static_cast<float>(row);
      // The step of 20 per page exceeds the 16 rows, so part numbers do not repeat across pages.
      const std::string item = "Part " + std::to_string(1000 + page * 20 + row) + " " + words.next() + " " + words.next();
      // Cents start at 10 to keep two digits. Page 2, row 3 gives 5 + 113 = 118 and 10 + 21 = 31,
      // so "118.31 USD".
      const std::string price = std::to_string(5 + (page * 37 + row * 13) % 400) + "." +
                                std::to_string(10 + (row * 7) % 90) + " USD";
      content += text("FR", 9.5f, 54, y, item);
      // Subtracting the width puts the right edge at 558, where the rule above ends.
      content += text("FR", 9.5f, 558 - width(price, 9.5f), y, price);
    }
  }
  if (page % 4 == 1) content += text("FN", 9, 54, 64, "Note: " + words.next() + " " + words.next() + " " + words.next());
  const std::string footer = std::to_string(page + 1) + " / " + std::to_string(pageCount);
  content += text("FR", 9, 306 - width(footer, 9) / 2, 36, footer);
  return content;
}

std::string toUnicode() {
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
         "1 beginbfrange\n<20> <7E> <0020>\nendbfrange\nendcmap\nCMapName currentdict /CMap defineresource pop\n"
         "end\nend\n";
}

// A simple TrueType font over the embedded program in `file`, objects first .. first + 2.
void addFont(testing::PdfFixtureBuilder& pdf, int first, const std::string& file, const std::string& name,
             bool withToUnicode) {
  const std::string program = base::fs::readFile(std::string(kFontDir) + file, std::size_t{1} << 24);
  // Length1 is the font program's size before compression, hence program.size() and not the
  // deflated length.
  pdf.stream(first, "/Filter /FlateDecode /Length1 " + std::to_string(program.size()), testing::deflate(program));
  pdf.object(first + 1, "<< /Type /FontDescriptor /FontName /" + name +
                            " /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
                            "/CapHeight 729 /StemV 80 /FontFile2 " + std::to_string(first) + " 0 R >>");
  // The ToUnicode reference is fixed at object 9, so the caller must store the map there.
  pdf.object(first + 2, "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FirstChar 32 /LastChar 126 /Widths [" +
                            widths() + "] /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(first + 1) +
                            " 0 R" + (withToUnicode ? " /ToUnicode 9 0 R" : "") + " >>");
}

}  // namespace

std::string manualPdf(int pages) {
  testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page objects take even numbers from 20 and their contents the odd number after: three pages
  // give kids 20, 22 and 24.
  for (int page = 0; page < pages; ++page) kids += std::to_string(20 + 2 * page) + " 0 R ";
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  // A font takes three numbers and pages refer to the last, so starts 3, 6 and 10 become 5, 8 and
  // 12 in the resources.
  addFont(pdf, 3, "DejaVuSans.ttf", "DejaVuSans", true);
  addFont(pdf, 6, "DejaVuSans-Bold.ttf", "DejaVuSans-Bold", true);
  pdf.stream(9, "", toUnicode());
  addFont(pdf, 10, "DejaVuSerif.ttf", "DejaVuSerif", false);
  for (int page = 0; page < pages; ++page) {
    const int number = 20 + 2 * page;
    pdf.object(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /FR 5 0 R "
                       "/FB 8 0 R /FN 12 0 R >> >> /Contents " + std::to_string(number + 1) + " 0 R >>");
    pdf.stream(number + 1, "", pageContent(page, pages));
  }
  return pdf.build();
}

bool writeManualIfAsked(int argc, char** argv) {
  if (argc != 4 || std::string_view(argv[1]) != "--write-manual") return false;
  base::fs::writeFileAtomically(argv[3], manualPdf(std::atoi(argv[2])));
  return true;
}

void writeManualInChild(int pages, const std::string& path) {
  // Resolved here, while /proc/self still means this process. The program's main must call
  // writeManualIfAsked before reading its own arguments, or the child would take these as ordinary
  // ones.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  (void)runMeasured({self, "--write-manual", std::to_string(pages), path});
}

}  // namespace zyvocr::bench
