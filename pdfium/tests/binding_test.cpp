#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pdfium/sys/dynamic.h"
#include "pdfium/sys/extensions.h"
#include "pdfium/tests/qprobe_path.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace quorrel::pdfium_sys::dynamic {
namespace {

const std::filesystem::path kFakeDir = ZYV_PDFIUM_FAKE_DIR;
const std::filesystem::path kRealDir = ZYV_PDFIUM_BUILD_DIR;

std::string fake(const std::string& variant) { return (kFakeDir / variant / kLibraryFileName).string(); }

PdfiumBindings loadFile(const std::string& path) {
  std::string reason;
  auto library = zyvocr::base::library::RuntimeLibrary::open(
      path, zyvocr::base::library::RuntimeLibrary::Binding::lazy, &reason);
  if (!library) throw LoadError(reason);
  return PdfiumBindings::load(*library, path);
}

// Upstream required names alone are enough: optional slots stay empty and our layer serves every
// extension slot.
TEST(PdfiumBinding, AcceptsTheUpstreamRequiredNamesAlone) {
  const PdfiumBindings table = loadFile(fake("required-only"));
  const TableSummary summary = table.summary();
  EXPECT_EQ(summary.entries, 192);
  EXPECT_EQ(summary.requiredBound, 166);
  EXPECT_EQ(summary.extensionsOurs, 10);
  EXPECT_EQ(summary.extensionsFromLibrary, 0);
  EXPECT_EQ(summary.optionalBound, 0);
  EXPECT_EQ(summary.optionalTotal, 16);
  EXPECT_EQ(table.FPDFPage_GetUserUnit, &extensions::FPDFPage_GetUserUnit) << "our layer fills the empty slot";
  EXPECT_EQ(summary.optionalOurs, (std::vector<std::string>{"FPDFPage_GetUserUnit"}));
  EXPECT_FALSE(table.FPDF_GetSignatureCount);
  EXPECT_EQ(table.FPDFText_GetCharCode, &extensions::FPDFText_GetCharCode);
  EXPECT_EQ(table.FPDFAnnot_GetObjNum, &extensions::FPDFAnnot_GetObjNum);
}

// A library that exports an extension name serves that slot itself.
TEST(PdfiumBinding, UsesTheLibrarysOwnExtension) {
  const std::string path = fake("char-code");
  const PdfiumBindings table = loadFile(path);
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  void* exported = dlsym(handle, "FPDFText_GetCharCode");
  dlclose(handle);
  EXPECT_EQ(reinterpret_cast<void*>(table.FPDFText_GetCharCode), exported);
  EXPECT_EQ(table.summary().extensionsFromLibrary, 1);
  EXPECT_EQ(table.summary().extensionsOurs, 9);
}

// Handles our layer was never told about (no wrapper page, text page or annotation) get "none".
TEST(PdfiumBinding, OurExtensionsAnswerNoneForUnknownHandles) {
  float width = 7;
  char name[4] = "abc";
  EXPECT_EQ(extensions::FPDFText_GetCharCode(nullptr, 0), 0xFFFFFFFFU);
  EXPECT_EQ(extensions::FPDFFont_GetGlyphWidthFromCharCode(nullptr, 65, 10, &width), 0);
  EXPECT_EQ(width, 7) << "the width is left untouched";
  EXPECT_EQ(extensions::FPDFFont_GetGlyphPathFromCharCode(nullptr, 65, 10), nullptr);
  EXPECT_EQ(extensions::FPDFFont_GetCharGlyphName(nullptr, 65, name, sizeof name), 0U);
  EXPECT_EQ(extensions::FPDFFont_GetEncoding(nullptr, name, sizeof name), 0U);
  EXPECT_EQ(extensions::FPDFFont_GetCharGlyphIndex(nullptr, 65), -1);
  EXPECT_EQ(extensions::FPDF_StructElement_GetChildObjNum(nullptr, 0), -1);
}

// The pinned library binds every upstream name; only the two optional names no public PDFium has
// stay empty.
TEST(PdfiumBinding, BindsThePinnedLibrary) {
  const PdfiumBindings table = loadFile((kRealDir / kLibraryFileName).string());
  const TableSummary summary = table.summary();
  EXPECT_EQ(summary.requiredBound, 166);
  EXPECT_EQ(summary.extensionsOurs, 10);
  EXPECT_EQ(summary.optionalBound, 14);
  EXPECT_EQ(summary.optionalOurs, (std::vector<std::string>{"FPDFPage_GetUserUnit"}));
  EXPECT_EQ(summary.emptyOptional, (std::vector<std::string>{"FPDFText_GetCharInfoBatch"}));
  EXPECT_NE(table.FPDF_LoadMemDocument64, nullptr);
  EXPECT_NE(table.FPDFFont_GetGlyphPath, nullptr);
}

// The variable's folder comes first; a value that is not UTF-8 text is passed over.
TEST(PdfiumBinding, CandidatesStartWithTheVariablesFolderWhenItIsText) {
  const char* old = std::getenv("PDFIUM_LIB_PATH");
  const std::optional<std::string> saved = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  setenv("PDFIUM_LIB_PATH", "/opt/pdfium", 1);
  EXPECT_EQ(candidate_paths().front(), "/opt/pdfium/libpdfium.so");
  // Then the program's own folder, where a package ships its copy, before the build's folder.
  EXPECT_EQ(candidate_paths().at(1), (*self_dir() / kLibraryFileName).string());
  setenv("PDFIUM_LIB_PATH", "/opt/\xff\xfe", 1);
  const auto candidates = candidate_paths();
  EXPECT_EQ(std::count_if(candidates.begin(), candidates.end(),
                          [](const std::string& c) { return c.find("\xff") != std::string::npos; }),
            0);
  EXPECT_EQ(candidates.back(), "libpdfium.so");
  if (saved) setenv("PDFIUM_LIB_PATH", saved->c_str(), 1);
  else unsetenv("PDFIUM_LIB_PATH");
}

// The developer's probe reports the library it loads and what the table holds.
TEST(PdfiumBinding, ProbeReportsTheTable) {
  const auto result = zyvocr::testing::runProgram(qprobePath(), {"libinfo"});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  EXPECT_EQ(result.stdoutText,
            (kRealDir / kLibraryFileName).string() +
                "\n192 entries: 166 upstream required bound, 10 served by our layer, 14 of 16 optional bound\n"
                "optional served by our layer: FPDFPage_GetUserUnit\n"
                "empty: FPDFText_GetCharInfoBatch\n");
}

// Loading fills the process's one table for good, so each case runs in a fresh copy of this program
// (which runs the whole test again, its scratch folder included).
class PdfiumSearch : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A library with every upstream name but one required is refused with the lookup's error and
// closed; with no other candidate the search reports it as the last failure, and nothing is loaded.
TEST_F(PdfiumSearch, RefusesALibraryMissingOneRequiredName) {
  const std::string missing = fake("missing-one");
  EXPECT_EXIT(
      {
        const auto error = load_first({"/no/such/folder/libpdfium.so", missing});
        if (!error) std::exit(1);
        std::fprintf(stderr, "%s\n", error->c_str());
        const bool whole = error->rfind("could not find pdfium shared library. Last error: failed to resolve pdfium "
                                        "symbols from " + missing + ": ", 0) == 0 &&
                           error->find("FPDFText_GetBoundedText") != std::string::npos &&
                           error->find(". Looked for it, in this order, at /no/such/folder/libpdfium.so, " + missing +
                                       "; a folder named by PDFIUM_LIB_PATH is searched before all others.") !=
                               std::string::npos &&
                           error->ends_with(". Set PDFIUM_LIB_PATH to the directory containing libpdfium.so");
        if (!whole) std::exit(2);
        if (dlopen(missing.c_str(), RTLD_LAZY | RTLD_NOLOAD) != nullptr) std::exit(3);  // the refused library is closed
        std::exit(loaded() ? 4 : 0);
      },
      ::testing::ExitedWithCode(0), "FPDFText_GetBoundedText");
}

// The folder PDFIUM_LIB_PATH names is searched first, and its copy is the one loaded.
TEST_F(PdfiumSearch, LoadsFromTheFolderNamedByTheVariable) {
  zyvocr::testing::ScratchDir scratch;
  std::filesystem::create_symlink(kRealDir / kLibraryFileName, scratch / kLibraryFileName);
  const std::string expected = (scratch / kLibraryFileName).string();
  EXPECT_EXIT(
      {
        setenv("PDFIUM_LIB_PATH", scratch.path().c_str(), 1);
        if (const auto error = load_default()) {
          std::fprintf(stderr, "%s\n", error->c_str());
          std::exit(1);
        }
        Dl_info info{};
        void* address = reinterpret_cast<void*>(pdfium().FPDF_InitLibrary);
        if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) std::exit(2);
        std::fprintf(stderr, "loaded %s\n", info.dli_fname);
        std::exit(expected == info.dli_fname ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "loaded .*/libpdfium.so");
}

// A refused library does not stop the search: the next candidate is the one loaded.
TEST_F(PdfiumSearch, GoesOnPastARefusedLibrary) {
  const std::string accepted = fake("required-only");
  EXPECT_EXIT(
      {
        const auto error = load_first({fake("missing-one"), accepted});
        std::fprintf(stderr, "%s\n", error ? error->c_str() : pdfium().summary().path.c_str());
        std::exit(error ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "required-only/libpdfium.so");
}

}  // namespace
}  // namespace quorrel::pdfium_sys::dynamic
