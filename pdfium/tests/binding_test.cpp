#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "pdfium/sys/dynamic.h"
#include "tests/support/testdata.h"

namespace quorrel::pdfium_sys::dynamic {
namespace {

const std::filesystem::path kFakeDir = ZYV_PDFIUM_FAKE_DIR;
const std::filesystem::path kRealDir = ZYV_PDFIUM_BUILD_DIR;

// A library that lacks a required entry point is refused with the lookup's error, closed, and the
// search reports it as the last failure; the process stays unloaded.
TEST(PdfiumBinding, RefusesALibraryMissingARequiredEntryPoint) {
  const std::string fake = (kFakeDir / kLibraryFileName).string();
  const auto error = load_first({"/no/such/folder/libpdfium.so", fake});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind("could not find pdfium shared library. Last error: failed to resolve pdfium symbols from " +
                             fake + ": ",
                         0),
            0U)
      << *error;
  EXPECT_NE(error->find("FPDF_GetLastError"), std::string::npos) << "the first missing name, in table order";
  EXPECT_TRUE(error->ends_with(". Set PDFIUM_LIB_PATH to the directory containing libpdfium.so")) << *error;
  EXPECT_EQ(dlopen(fake.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << "the refused library is closed";

  // The table on its own reports the same lookup failure.
  void* handle = dlopen(fake.c_str(), RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  try {
    PdfiumBindings::load(handle);
    ADD_FAILURE() << "resolved";
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("FPDF_GetLastError"), std::string::npos) << e.what();
  }
}

// The variable's folder comes first; a value that is not UTF-8 text is passed over.
TEST(PdfiumBinding, CandidatesStartWithTheVariablesFolderWhenItIsText) {
  const char* old = std::getenv("PDFIUM_LIB_PATH");
  const std::optional<std::string> saved = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  setenv("PDFIUM_LIB_PATH", "/opt/pdfium", 1);
  EXPECT_EQ(candidate_paths().front(), "/opt/pdfium/libpdfium.so");
  setenv("PDFIUM_LIB_PATH", "/opt/\xff\xfe", 1);
  const auto candidates = candidate_paths();
  EXPECT_EQ(std::count_if(candidates.begin(), candidates.end(),
                          [](const std::string& c) { return c.find("\xff") != std::string::npos; }),
            0);
  EXPECT_EQ(candidates.back(), "libpdfium.so");
  if (saved) setenv("PDFIUM_LIB_PATH", saved->c_str(), 1);
  else unsetenv("PDFIUM_LIB_PATH");
}

// Loading fills the process's one table for good, so each case runs in a fresh copy of this program
// (which runs the whole test again, its scratch folder included).
class PdfiumSearch : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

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

// A refused library in the variable's folder does not stop the search: the next candidate loads.
TEST_F(PdfiumSearch, GoesOnPastARefusedLibrary) {
  EXPECT_EXIT(
      {
        setenv("PDFIUM_LIB_PATH", kFakeDir.c_str(), 1);
        const auto error = load_default();
        std::fprintf(stderr, "%s\n", error ? error->c_str() : "loaded");
        std::exit(error ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "loaded");
}

}  // namespace
}  // namespace quorrel::pdfium_sys::dynamic
