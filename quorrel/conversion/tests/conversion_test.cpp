/*
 * Checks how an input is recognised, classified, resolved or refused, and that its temporary
 * folders go away. Small ZIP and compound-file inputs are put together byte by byte, then tables
 * of cases run through the sniffing and path functions and through resolve_pdf_input. TMPDIR
 * points at a scratch folder wherever folders may be made, so a leftover shows up as an entry
 * there. Where office input is converted, PATH leads to a folder without programs, which makes the
 * outcome the same on machines with and without LibreOffice.
 */
#include "quorrel/conversion/conversion.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/error/error.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"

namespace quorrel::conversion {
namespace {

// Low byte first, as ZIP stores numbers: 20 becomes 14 00 in hex. The value must fit in 16 bits.
std::string le16(std::size_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
// The low half goes first, so 0x00010002 becomes 02 00 01 00.
std::string le32(std::size_t v) { return le16(v & 0xffff) + le16(v >> 16); }

// A stored ZIP entry's local header and data.
std::string zip_entry(const std::string& name, const std::string& data) {
  // After the signature come version, flags, method 0 (stored), time with date, and CRC, the last
  // two left zero. Both sizes are equal because nothing is compressed. No central directory is
  // written, so a sniffer has to recognise these inputs from the local headers alone.
  return std::string("PK\x03\x04", 4) + le16(20) + le16(0) + le16(0) + le32(0) + le32(0) + le32(data.size()) +
         le32(data.size()) + le16(name.size()) + le16(0) + name + data;
}

// Puts a zero byte after each character, which is UTF-16LE for ASCII text: "W" becomes 57 00.
// Compound files store their stream names this way.
std::string utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// The bytes that open the doc, xls and ppt cases below. They don't settle the type: the case with
// no stream name after them expects nullopt.
const std::string kCompound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Inputs with zero bytes inside are built with an explicit length, since a plain literal would end
// at the first zero. The Office packages differ only in their entry names (word/, xl/, ppt/) and
// the OpenDocument ones in the text of the mimetype entry; a ZIP with neither stays "zip". Two
// bytes "PK" are too few to call it a ZIP, while the full four-byte signature is enough.
TEST(GuessExtensionFromData, Cases) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"%PDF-1.7\n%\xE2\xE3\n1 0 obj", "pdf"},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "png"},
      {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "jpg"},
      {"GIF89a\x01\x00\x01\x00", "gif"},
      {zip_entry("[Content_Types].xml", "<Types/>") + zip_entry("word/document.xml", "<w/>"), "docx"},
      {zip_entry("[Content_Types].xml", "<Types/>") + zip_entry("xl/workbook.xml", "<x/>"), "xlsx"},
      {zip_entry("ppt/presentation.xml", "<p/>"), "pptx"},
      {zip_entry("mimetype", "application/vnd.oasis.opendocument.text") + zip_entry("content.xml", ""), "odt"},
      {zip_entry("mimetype", "application/vnd.oasis.opendocument.spreadsheet"), "ods"},
      {zip_entry("mimetype", "application/vnd.oasis.opendocument.presentation"), "odp"},
      {zip_entry("notes.txt", "hello"), "zip"},
      {kCompound + std::string(100, '\0') + utf16("WordDocument"), "doc"},
      {kCompound + std::string(100, '\0') + utf16("Workbook"), "xls"},
      {kCompound + std::string(100, '\0') + utf16("PowerPoint Document"), "ppt"},
      {kCompound + std::string(100, '\0'), std::nullopt},
      {"{\\rtf1\\ansi hello}", "rtf"},
      // Text of any kind stays unrecognised, so it is never sent to a converter as "txt" or "csv".
      {"# A heading\n\nSome text.\n", std::nullopt},
      {"a,b,c\n1,2,3\n", std::nullopt},
      {"PK", std::nullopt},
      {std::string("PK\x03\x04\x14", 5), "zip"},
      {"", std::nullopt},
  };
  for (const auto& [bytes, extension] : cases) {
    // The trace is cut to 24 bytes to keep failure output short; the comparison still uses the
    // whole input.
    SCOPED_TRACE(bytes.substr(0, 24));
    EXPECT_EQ(guess_extension_from_data(std::string_view(bytes)), extension);
  }
}

// The extension is what follows the last dot of the last path component, with its case kept. A
// trailing "/" or "/." is ignored, so "a.md/" gives "md". "foo." has an empty extension, which
// differs from having none, and a dot that only starts the name, as in ".bashrc", does not count.
TEST(PathExtension, Cases) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"a.pdf", "pdf"}, {"dir.x/a.b.PDF", "PDF"}, {"foo.", ""},        {".bashrc", std::nullopt},
      {"foo", std::nullopt}, {"", std::nullopt},  {"dir/..", std::nullopt}, {"a.md/", "md"},
      {"a.txt/.", "txt"},  {"..bashrc", "bashrc"},
  };
  for (const auto& [path, extension] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(path_extension(path), extension);
  }
  EXPECT_TRUE(is_pdf("x.Pdf"));
  EXPECT_FALSE(is_pdf("x.pdfx"));
  // The dot is required: a file named just "pdf" has no extension.
  EXPECT_FALSE(is_pdf("pdf"));
  // The byte FF cannot occur in UTF-8, so this extension has no text form.
  EXPECT_EQ(path_extension_text("x.\xFF"), std::nullopt);
  for (const char* text : {"md", "MARKDOWN", "Txt", "log"}) EXPECT_TRUE(is_text_only_extension(text)) << text;
  // "mdx" shows that the whole extension must match, not just its beginning.
  for (const char* text : {"csv", "mdx", ""}) EXPECT_FALSE(is_text_only_extension(text)) << text;
}

// Looks at the folder's direct entries only. Names are returned instead of a count so that a
// failed comparison prints what was left.
std::vector<std::string> quorrel_folders(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 can match only at the start of the name.
    if (name.rfind("quorrel-", 0) == 0) names.push_back(name);
  }
  return names;
}

// `error` is compared with the whole message, except for "image error: ", where the kind alone is
// checked.
struct Case {
  std::string name;
  types::PdfInput input;
  bool screenshot = false;
  std::string error;  // empty: the input comes back unchanged, with an empty guard
};

// Every way an input is resolved or refused; after each refusal no folder of ours remains.
TEST(ResolvePdfInput, Cases) {
  zyvocr::testing::ScratchDir tmp;
  zyvocr::testing::ScratchDir no_programs;
  // Without LibreOffice on PATH, office input fails at once with its own error.
  zyvocr::testing::ScopedEnv env({{"TMPDIR", tmp.path().string()}, {"PATH", no_programs.path().string()}});
  const std::string office = "conversion error: LibreOffice is not installed. Please install LibreOffice to convert "
                             "office documents. On macOS: brew install --cask libreoffice, On Ubuntu: apt-get install "
                             "libreoffice, On Windows: choco install libreoffice-fresh";
  const std::string missing = "IO error: No such file or directory (os error 2)";
  // The header is followed by 3 MiB of filler, so the unchanged return is checked on a large
  // buffer, and one that is a PDF only by its first bytes.
  const std::string pdf(std::string("%PDF-1.4\n") + std::string(3 << 20, 'x'));
  // Files to convert must exist before their class decides anything.
  zyvocr::testing::ScratchDir work;
  // One byte of content gets a file past the existence and read checks while being no valid image,
  // which is why photo.JPG ends in a decoder error.
  const auto file = [&](const char* name) {
    zyvocr::testing::writeFile(work / name, "x");
    return (work / name).string();
  };
  // The extension says office document, so only the check for a directory can produce the expected
  // EISDIR message.
  std::filesystem::create_directory(work / "folder.docx");
  // The .PDF path and the .md paths with `screenshot` need no file on disk, because resolve_path
  // answers them before require_readable_file. A buffer of unknown type is staged as input.bin,
  // hence ".bin" in its message; for the text buffer the screenshot check finds no extension to
  // refuse.
  const std::vector<Case> cases{
      {"upper-case .PDF", types::PdfPath{"/in/Report.PDF"}, true, ""},
      {"sniffed PDF buffer", types::PdfBytes{pdf}, false, ""},
      {"sniffed PDF buffer, screenshot", types::PdfBytes{"%PDF-1.7"}, true, ""},
      {"unknown buffer", types::PdfBytes{"\x01\x02 not a document"}, false,
       "conversion error: unsupported file format: .bin"},
      {"text buffer, screenshot", types::PdfBytes{"# Notes\n"}, true, "conversion error: unsupported file format: .bin"},
      {"input.bin", types::PdfPath{file("input.bin")}, false, "conversion error: unsupported file format: .bin"},
      {".md, screenshot", types::PdfPath{"notes.md"}, true,
       "conversion error: Cannot screenshot text-based format (.md). Convert to PDF first."},
      {".MD keeps its case", types::PdfPath{"NOTES.MD"}, true,
       "conversion error: Cannot screenshot text-based format (.MD). Convert to PDF first."},
      {".md", types::PdfPath{file("notes.md")}, false, "conversion error: unsupported file format: .md"},
      {".JPG", types::PdfPath{file("photo.JPG")}, false, "image error: "},
      {".KEY", types::PdfPath{file("talk.KEY")}, false, office},
      {".heic", types::PdfPath{file("photo.heic")}, false, "conversion error: unsupported file format: .heic"},
      {"no extension", types::PdfPath{file("README")}, false, "conversion error: unsupported file format: ."},
      // What is missing or no file is said before any converter starts.
      {"missing .docx", types::PdfPath{(work / "gone.docx").string()}, false, missing},
      {"missing .png", types::PdfPath{"gone.png"}, false, missing},
      {"missing, no extension", types::PdfPath{"gone"}, false, missing},
      {"empty path", types::PdfPath{""}, false, missing},
      {"a folder", types::PdfPath{(work / "folder.docx").string()}, false, "IO error: Is a directory (os error 21)"},
      {"PNG buffer", types::PdfBytes{std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}, false, "image error: "},
      {"DOCX buffer", types::PdfBytes{zip_entry("word/document.xml", "<w/>")}, false, office},
      {"RTF buffer", types::PdfBytes{"{\\rtf1 hi}"}, false, office},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error.empty()) {
      ResolvedInput resolved = resolve_pdf_input(c.input, std::nullopt, c.screenshot);
      EXPECT_TRUE(resolved.guard.empty());
      // The same variant alternative must come back: a path stays a path and bytes stay bytes.
      EXPECT_EQ(resolved.input.index(), c.input.index());
      if (const auto* path = std::get_if<types::PdfPath>(&c.input)) {
        EXPECT_EQ(std::get<types::PdfPath>(resolved.input).path, path->path);
      } else {
        EXPECT_EQ(std::get<types::PdfBytes>(resolved.input).bytes, std::get<types::PdfBytes>(c.input).bytes);
      }
    } else {
      try {
        // A password is given here, so one that found its way into a message would break the exact
        // comparison below.
        resolve_pdf_input(c.input, std::string("secret"), c.screenshot);
        ADD_FAILURE() << "resolved";
      } catch (const error::QuorrelError& e) {
        // An image error is the decoder's own text.
        if (c.error == "image error: ") {
          EXPECT_EQ(e.kind(), error::QuorrelError::Kind::Image) << e.what();
        } else {
          EXPECT_EQ(e.what(), c.error);
        }
      }
    }
    // A successful case's `resolved` has already gone out of scope, so this holds for each case,
    // not just for refusals.
    EXPECT_EQ(quorrel_folders(tmp.path()), std::vector<std::string>{});
  }
}

TEST(ConvertToPdf, ClassesAndFolderFailure) {
  EXPECT_EQ(classify_extension("docx"), InputClass::Office);
  EXPECT_EQ(classify_extension("numbers"), InputClass::Office);
  EXPECT_EQ(classify_extension("tiff"), InputClass::Image);
  EXPECT_EQ(classify_extension("svg"), InputClass::Image);
  EXPECT_EQ(classify_extension("jp2"), InputClass::Unsupported);
  EXPECT_EQ(classify_extension("txt"), InputClass::Unsupported);
  // The path does not have to exist: a PDF is handed back by its name, with the extension
  // lower-cased and no folder made.
  const ConversionResult same = convert_to_pdf("a/b.PDF", std::nullopt);
  EXPECT_EQ(same.pdf_path, "a/b.PDF");
  EXPECT_EQ(same.extension, "pdf");
  EXPECT_FALSE(same.temp_dir);

  // Office extensions are lower-cased with Unicode rules ("DOCX" and "Docx" alike).
  zyvocr::testing::ScratchDir tmp;
  {
    // TMPDIR and PATH share one empty folder, so no office program can be found there and the
    // conversion has to throw.
    zyvocr::testing::ScopedEnv env({{"TMPDIR", tmp.path().string()}, {"PATH", tmp.path().string()}});
    EXPECT_THROW(convert_to_pdf("x.Docx", std::nullopt), error::QuorrelError);
  }
  EXPECT_TRUE(quorrel_folders(tmp.path()).empty());
}

// A guard removes its folders when dropped; until then they are held, so the sweep for what killed
// runs left behind passes them by, while it removes an old folder of ours nobody holds and leaves
// names that are not ours.
TEST(PdfInputGuard, HoldsItsFoldersUntilDroppedWhileTheSweepRemovesLeftovers) {
  zyvocr::testing::ScratchDir tmp;
  zyvocr::testing::ScopedEnv env({{"TMPDIR", tmp.path().string()}});
  // Sets the modification time back an hour, so that a folder counts as old to the sweep.
  const auto age = [](const std::filesystem::path& path) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  };
  // Only the first name has one of our prefixes followed by exactly six characters. "notes" and
  // "Ab12C" have five, and "other-" is a foreign prefix.
  for (const char* name : {"quorrel-lo-profile-Ab12Cd", "quorrel-notes", "quorrel-Ab12C", "other-Ab12Cd"}) {
    std::filesystem::create_directory(tmp / name);
    zyvocr::testing::writeFile(tmp / name / "file", "x");
    // Has to follow writeFile, since creating a file inside a folder renews the folder's
    // modification time.
    age(tmp / name);
  }
  std::vector<std::filesystem::path> paths;
  {
    PdfInputGuard guard;
    for (const char* prefix : {"quorrel-staging-", "quorrel-"}) {
      WorkingFolder folder = WorkingFolder::create(prefix);
      zyvocr::testing::writeFile(folder / "input.docx", "x");
      // The held folders are made old as well; otherwise they could survive the sweep merely by
      // being new.
      age(folder.path());
      paths.push_back(folder.path());
      guard.add(std::move(folder));
    }
    // The hold must survive a move: the sweep below runs while only `moved` has the folders, and
    // `guard` has none left to remove.
    PdfInputGuard moved = std::move(guard);
    EXPECT_FALSE(moved.empty());
    sweep_leftover_working_folders();
    for (const auto& path : paths) EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(tmp / "quorrel-lo-profile-Ab12Cd"));
    for (const char* name : {"quorrel-notes", "quorrel-Ab12C", "other-Ab12Cd"}) {
      EXPECT_TRUE(std::filesystem::exists(tmp / name)) << name;
    }
  }
  // Both guards were destroyed at the end of the block, which is what removes these folders, files
  // included.
  for (const auto& path : paths) EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace quorrel::conversion
