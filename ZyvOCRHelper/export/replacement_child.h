// The replacement pages of a page-preserving export, made one page at a time, in this process or,
// for large documents, in a child: the helper re-run as "export-generate-replacements <result
// path>", given its task as JSON on standard input, writing the export's progress lines straight
// into the parent's protocol channel (so the desktop app sees one stream), and answering in a JSON
// result file in the spool folder. The child joins the helper's process group and dies with it;
// SIGTERM and SIGINT to the helper are passed on, and both stop at their next page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ZyvOCRHelper/export/replacement_spool.h"
#include "ZyvOCRHelper/export/source_file.h"
#include "ZyvOCRHelper/protocol/export_records.h"
#include "base/json/json.h"

namespace zyvocr {

// What the child is to do. Paths travel as absolute file URLs.
struct ReplacementPdfGenerationTask {
  ExportDocumentPayload document;
  // The file to read (the parent's open source, by a name that opens it); messages name
  // document.path.
  std::filesystem::path sourceURL;
  // The source's page count as the parent saw it.
  std::int64_t pageCount = 0;
  std::filesystem::path spoolDirectory;
  // Only for the progress lines.
  std::filesystem::path outputURL;
  std::int64_t documentIndex = 0;
  SettingsPayload settings;
  // Present when progress lines are wanted.
  std::optional<ExportProgressContext> progressContext;

  static ReplacementPdfGenerationTask fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

// The replaced pages and whether the output differs from the source at all: a page was replaced,
// or a kept page is to turn by other than a whole turn.
struct ReplacementPdfGenerationResult {
  ReplacementPdfMap replacementURLs;
  bool changed = false;

  static ReplacementPdfGenerationResult fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

// The child's result file: "result" on success, else "error" with the message that ended it.
struct ReplacementPdfGenerationChildResponse {
  std::optional<ReplacementPdfGenerationResult> result;
  std::optional<std::string> error;

  static ReplacementPdfGenerationChildResponse fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

// Called after each page was decided (and, when needed, spooled), with its 0-based index.
using ReplacementPageFinished = std::function<void(std::int64_t pageIndex)>;

// The page loop both processes run: decides pages 0 to pageCount - 1 in order and writes each
// replacement to "page-<index>-<UUID>.pdf" in the spool folder. Throws HelperError "PDF file
// invalid: <path>." (the source does not open with pageCount pages), "Could not spool replacement
// PDF page <n> in <path>.", "PDF export was cancelled." (checked before and after every page), and
// the errors of the page decisions and page building.
ReplacementPdfGenerationResult makeReplacementPdfPages(const ExportDocumentPayload& document,
                                                       const SourceFile& source, std::int64_t pageCount,
                                                       const std::filesystem::path& spoolDirectory,
                                                       const SettingsPayload& settings,
                                                       const ReplacementPageFinished& onPageFinished);

// The child's work: the page loop, with one "export-progress" line per page numbered across the
// whole export when the task has a progress context (a line that cannot be written is dropped).
ReplacementPdfGenerationResult runReplacementPdfGenerationTask(const ReplacementPdfGenerationTask& task);

// The child command; never returns. Exit status 0 with a result file holding "result"; 1 with a
// result file holding "error" when the page loop failed; 1 without a result file and with
// "Replacement PDF generation failed: <message>" on standard error when it could not run.
[[noreturn]] void runReplacementPdfGenerationChildCommand(int argc, char** argv);

// How the parent starts the child: the program, and the descriptor that becomes its standard
// output (the helper's protocol channel).
struct ReplacementGenerationChildProgram {
  std::filesystem::path executable;
  int protocolOutput = -1;
};

// Runs the task in a child and returns its result. The child is this very program
// (/proc/self/exe) writing into the helper protocol channel. Throws HelperError "Replacement PDF
// generation child requires helper protocol output." without the channel, "PDF export was
// cancelled." when cancellation was requested by the time the child ended, the child's error text
// verbatim, "Replacement PDF generation process failed with status <n>." (the exit code, or the
// signal number of a killed child) without a result, and the spawn, file and decoding errors.
// No child is left running on any way out.
ReplacementPdfGenerationResult generateReplacementPdfPagesInChild(const ReplacementPdfGenerationTask& task,
                                                                  const std::filesystem::path& resultURL);
// The same with the program given, for tests that start the built helper from another program.
ReplacementPdfGenerationResult generateReplacementPdfPagesInChild(const ReplacementPdfGenerationTask& task,
                                                                  const std::filesystem::path& resultURL,
                                                                  const ReplacementGenerationChildProgram& program);

// "generation-result.json" in the spool folder.
std::filesystem::path replacementGenerationResultFile(const std::filesystem::path& spoolDirectory);

}  // namespace zyvocr
