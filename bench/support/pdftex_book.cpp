/*
 * Writes a LaTeX source into the caller's folder, runs pdflatex there and returns the path of the
 * PDF. The PDF stays in that folder, so the path is of use only while the folder exists.
 */
#include "bench/support/pdftex_book.h"

#include <filesystem>

#include "base/fs/files.h"
#include "base/process/process.h"

namespace zyvocr::bench {

namespace fs = std::filesystem;

std::optional<std::string> pdftexBook(const zyvocr::base::tempfile::TempDir& dir, int pages) {
  const auto pdflatex = zyvocr::base::process::findProgram("pdflatex");
  if (!pdflatex) return std::nullopt;
  std::string tex =
      "\\pdfmapfile{}\\pdfpkresolution=600\n"  // no Type1 maps: every font as a bitmap
      "\\documentclass{article}\\usepackage[T1]{fontenc}\\begin{document}\n";
  for (int page = 1; page <= pages; ++page) {
    tex += "\\section*{Chapter " + std::to_string(page) + "}\n";
    for (int paragraph = 0; paragraph < 6; ++paragraph) {
      // The first number differs in every paragraph, as six paragraphs fit within a step of 7:
      // page 2 has 14 to 19, page 3 starts at 21. The words are dense in ff, fi, fl, ffi and ffl.
      tex += "The fluffy office staff filled " + std::to_string(page * 7 + paragraph) +
             " efficient affidavits, shuffled the final figures and baffled the first officials. "
             "Fifty-five different flights offered fine waffles, and the staff's reflections on "
             "sufficient effort flowed through " + std::to_string(paragraph + 3) + ".5 chapters of the book.\n\n";
    }
    tex += "\\newpage\n";
  }
  tex += "\\end{document}\n";
  zyvocr::base::fs::writeFileAtomically(dir / "book.tex", tex);
  zyvocr::base::process::SpawnOptions spawn;
  // Batch mode keeps pdflatex from stopping at a prompt on an error.
  spawn.argv = {pdflatex->string(), "-interaction=batchmode", "-output-directory", dir.path().string(),
                (dir / "book.tex").string()};
  spawn.workingDirectory = dir.path();
  const auto result = zyvocr::base::process::run(spawn);
  const fs::path pdf = dir / "book.pdf";
  // Success alone is not enough: with pages at 0 pdfTeX ships no page and writes no PDF.
  if (!result.status.success() || !fs::exists(pdf)) return std::nullopt;
  return pdf.string();
}

}  // namespace zyvocr::bench
