/*
 * Decides and writes a PDF's replacement pages in a separate process, with both sides of the
 * exchange here. The parent sends the task as JSON on the child's standard input; the child goes
 * through the pages in order, spools each replacement as its own file and leaves a JSON response
 * at the result path. Progress lines skip the parent, because the child's standard output is the
 * parent's protocol descriptor. The two sides also share the process group and the termination
 * flag with the recorded child number, so the parent looks at cancellation first, then the
 * response file, then the exit status.
 */
#include "ZyvOCRHelper/export/replacement_child.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

#include <unistd.h>
#include <sys/stat.h>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/export/page_replacement.h"
#include "ZyvOCRHelper/export/replacement_page.h"
#include "ZyvOCRHelper/export/source_pdf.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/protocol/protocol_channel.h"
#include "base/fs/file_error.h"
#include "base/fs/file_url.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/fs/system_path.h"
#include "base/numeric/numeric.h"
#include "base/process/process.h"
#include "platform/pdfkit/drawing_transform.h"

namespace zyvocr {

namespace fs = std::filesystem;
namespace json = base::json;

namespace {

// The result file holds one URL per replaced page; far below this.
constexpr std::size_t kMaxResultFileBytes = std::size_t{256} << 20;

// A value that is a string but no file URL fails as a format error under its key, so a path never
// reaches the task half decoded.
fs::path decodeFileURL(const json::Object& object, std::string_view key) {
  const auto path = base::fs::pathFromFileURL(object.required<std::string>(key));
  if (!path) json::detail::throwFormat(key);
  return *path;
}

}  // namespace

// ---- records -------------------------------------------------------------------------------

ReplacementPdfGenerationTask ReplacementPdfGenerationTask::fromJSON(const json::Value& v) {
  // Reads the keys that toJSON writes, so the two must change together: the parent encodes with
  // one and the child decodes with the other. Only progressContext may be absent, and then the
  // child reports no progress.
  const json::Object o(v);
  ReplacementPdfGenerationTask task;
  task.document = o.required<ExportDocumentPayload>("document");
  task.sourceURL = decodeFileURL(o, "sourceURL");
  task.pageCount = o.required<std::int64_t>("pageCount");
  task.spoolDirectory = decodeFileURL(o, "spoolDirectory");
  task.outputURL = decodeFileURL(o, "outputURL");
  task.documentIndex = o.required<std::int64_t>("documentIndex");
  task.settings = o.required<SettingsPayload>("settings");
  task.progressContext = o.optional<ExportProgressContext>("progressContext");
  return task;
}

json::Value ReplacementPdfGenerationTask::toJSON() const {
  return json::ObjectBuilder()
      .set("document", document)
      .set("sourceURL", base::fs::fileURLString(sourceURL.string()))
      .set("pageCount", pageCount)
      .set("spoolDirectory", base::fs::fileURLString(spoolDirectory.string(), true))
      .set("outputURL", base::fs::fileURLString(outputURL.string()))
      .set("documentIndex", documentIndex)
      .set("settings", settings)
      .set("progressContext", progressContext)
      .build();
}

ReplacementPdfGenerationResult ReplacementPdfGenerationResult::fromJSON(const json::Value& v) {
  const json::Object o(v);
  ReplacementPdfGenerationResult result;
  // JSON object keys are strings, so page indexes travel as decimal text, index 4 as "4".
  for (const auto& [key, url] : o.required<std::map<std::string, std::string>>("replacementURLs")) {
    std::int64_t pageIndex = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), pageIndex);
    const auto path = base::fs::pathFromFileURL(url);
    // from_chars stops at the first character that is no digit and still reports success: "12x"
    // gives 12 with the end before the x. Comparing the end with the key's end is what rejects it.
    if (key.empty() || error != std::errc() || end != key.data() + key.size() || !path) {
      json::detail::throwFormat("replacementURLs");
    }
    result.replacementURLs[pageIndex] = *path;
  }
  result.changed = o.required<bool>("changed");
  return result;
}

json::Value ReplacementPdfGenerationResult::toJSON() const {
  json::Value urls = json::Value::object();
  for (const auto& [pageIndex, url] : replacementURLs) {
    urls[std::to_string(pageIndex)] = base::fs::fileURLString(url.string());
  }
  return json::ObjectBuilder().set("replacementURLs", urls).set("changed", changed).build();
}

// Both fields are optional because the child fills in one or the other: a result when the pages
// were made, an error text when they were not.
ReplacementPdfGenerationChildResponse ReplacementPdfGenerationChildResponse::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.optional<ReplacementPdfGenerationResult>("result"), o.optional<std::string>("error")};
}

json::Value ReplacementPdfGenerationChildResponse::toJSON() const {
  return json::ObjectBuilder().set("result", result).set("error", error).build();
}

fs::path replacementGenerationResultFile(const fs::path& spoolDirectory) {
  return spoolDirectory / "generation-result.json";
}

// ---- the page loop -------------------------------------------------------------------------

namespace {

// Writes one replacement page into the spool. A write the storage refused names its cause (a full
// temporary folder, an input/output error), and a page that reached the disk as nothing fails
// too: it would be installed as a page without content or text.
void spoolReplacementPage(const platform::pdfkit::EditableDocument& page, const fs::path& url, std::int64_t index,
                          const std::string& documentPath) {
  // Messages count pages from one, so index 0 is named as page 1.
  const std::string failure =
      "Could not spool replacement PDF page " + std::to_string(index + 1) + " in " + documentPath;
  try {
    // The std::system_error handler has to stay before the std::exception one, its base class, or
    // the error code would be lost. The code is noted as well as put in the text, so that the
    // child command can later tell a storage failure from any other.
    page.write(url);
  } catch (const std::system_error& e) {
    base::fs::noteStorageWriteFailure(e.code().value());
    throw HelperError(failure + ": " + base::fs::errnoText(e.code().value()) + ".");
  } catch (const std::exception&) {
    throw HelperError(failure + ".");
  }
  struct stat info {};
  // A file whose status cannot be read is treated like an empty one.
  if (base::fs::statPath(url, info) != 0 || info.st_size == 0) {
    throw HelperError(failure + ": the spooled page is empty.");
  }
}

}  // namespace

// Goes through indexes 0 to pageCount - 1 and records a file only for pages that get a
// replacement; a page missing from replacementURLs keeps its source content. Any failure throws,
// so the caller gets a complete result or none, though files already spooled stay in the folder.
ReplacementPdfGenerationResult makeReplacementPdfPages(const ExportDocumentPayload& document,
                                                       const SourceFile& file, std::int64_t pageCount,
                                                       const fs::path& spoolDirectory, const SettingsPayload& settings,
                                                       const ReplacementPageFinished& onPageFinished) {
  std::optional<SourcePdf> source;
  try {
    source.emplace(SourcePdf::open(file));
  } catch (const std::exception&) {
  }
  // A file that does not open and one with another number of pages fail alike. The task's indexes
  // were made for pageCount pages, so with a different count they could name the wrong pages or
  // none.
  if (!source || source->pageCount() != pageCount) throw HelperError("PDF file invalid: " + document.path + ".");

  ReplacementPdfGenerationResult result;
  for (std::int64_t index = 0; index < pageCount; ++index) {
    throwIfExportTerminationRequested();
    if (const auto decision = replacementForPage(document, *source, index, settings)) {
      const fs::path url = replacementPageSpoolFile(spoolDirectory, index);
      result.replacementURLs[index] = url;
      // The page's objects go before the next page is looked at.
      {
        const auto page = replacementPdfPage(document, *source, index, decision->kind, decision->observations, settings);
        spoolReplacementPage(page, url, index, document.path);
      }
      result.changed = true;
    } else {
      // A page without a replacement can still differ from its source by its rotation, so it sets
      // changed without adding a file. The saturating cast is needed because converting an
      // out-of-range double to an integer directly is undefined.
      const double rotation = document.rotationForPage(index);
      if (platform::pdfkit::normalizedRotation(base::numeric::saturatingCast<long long>(rotation)) != 0) {
        result.changed = true;
      }
    }
    // Checked again after the work, so that a page finished after a termination request is not
    // reported as progress.
    throwIfExportTerminationRequested();
    if (onPageFinished) onPageFinished(index);
  }
  return result;
}

ReplacementPdfGenerationResult runReplacementPdfGenerationTask(const ReplacementPdfGenerationTask& task) {
  ReplacementPageFinished onPageFinished;
  if (task.progressContext) {
    const ExportProgressContext context = *task.progressContext;
    const std::string documentName =
        base::fs::lastPathComponent(base::fs::normalizedFilePath(task.document.path));
    // The context and name are copied because they are locals of this block and the callback runs
    // after it ends. The task can be held by reference, since the callback is used only within
    // this call.
    onPageFinished = [&task, context, documentName](std::int64_t pageIndex) {
      ExportProgressPayload line;
      // With a completedPageOffset of 10, page index 2 reports 13 completed, while pageIndex in
      // the same line stays 2, counted from zero.
      line.completed = context.completedPageOffset + pageIndex + 1;
      line.total = context.total;
      line.documentIndex = task.documentIndex;
      line.documentTotal = context.documentTotal;
      line.documentName = documentName;
      line.pageIndex = pageIndex;
      line.pageTotal = task.pageCount;
      line.outputPath = task.outputURL.string();
      try {
        writeJSONLine(line);
      } catch (const std::exception&) {
        // The reader decides what a lost progress line means; the pages go on.
      }
    };
  }
  std::optional<SourceFile> file;
  try {
    // The file is read from sourceURL, while the failure text names the path as the request gave
    // it.
    file.emplace(SourceFile::open(task.sourceURL, base::fs::normalizedFilePath(task.document.path)));
  } catch (const std::exception&) {
    throw HelperError("PDF file invalid: " + task.document.path + ".");
  }
  return makeReplacementPdfPages(task.document, *file, task.pageCount, task.spoolDirectory, task.settings,
                                 onPageFinished);
}

// ---- the child -----------------------------------------------------------------------------

namespace {

// The way out when no response can be delivered: before the task has been read, or when writing
// the response itself fails. The parent then has only the exit status to go by, so the reason goes
// to the log and to standard error, which the child inherits.
[[noreturn]] void failChild(const std::exception& error) {
  helperLog("replacement-generation-child-failed", {{"error", error}});
  const std::string line = "Replacement PDF generation failed: " + errorMessage(error) + "\n";
  (void)base::fs::writeAll(STDERR_FILENO, line);
  std::exit(1);
}

// Copies the text at once, as a later strerror call may overwrite the buffer it returns.
std::string systemErrorText(int error) { return std::strerror(error); }

// The child stays in the helper's process group, so that a signal to the group stops both.
void joinParentProcessGroup() {
  // A parent number of 1 means the real parent has ended and the child was handed to init, whose
  // group must not be joined; 0 means the parent is outside this process's PID namespace.
  const pid_t parent = ::getppid();
  if (parent < 2) throw HelperError("Replacement PDF generation parent process is unavailable.");
  const pid_t group = ::getpgid(parent);
  if (group <= 0) {
    throw HelperError("Could not resolve replacement PDF generation process group: " + systemErrorText(errno) + ".");
  }
  if (::getpgrp() != group && ::setpgid(0, group) != 0) {
    throw HelperError("Could not join replacement PDF generation process group: " + systemErrorText(errno) + ".");
  }
}

}  // namespace

void runReplacementPdfGenerationChildCommand(int argc, char** argv) {
  // A missing path is not refused here but inside the try below, where the failure can be logged
  // and turned into an exit status.
  const std::optional<fs::path> resultURL = argc >= 3 ? std::optional<fs::path>(argv[2]) : std::nullopt;
  ReplacementPdfGenerationTask task;
  try {
    // Termination is armed before the task is read because the parent may send SIGTERM right after
    // spawning, while the child is still waiting for its input.
    joinParentProcessGroup();
    reserveStandardOutputForHelperProtocol();
    armExportTermination();
    if (!resultURL) throw HelperError("Expected a replacement PDF generation result path.");
    task = readJSON<ReplacementPdfGenerationTask>();
  } catch (const std::exception& error) {
    failChild(error);
  }

  ReplacementPdfGenerationChildResponse response;
  // Has to exist before the task runs and outlive it, since the handler below asks it whether a
  // storage write failed on the way.
  const base::fs::StorageFailureRecord storageFailures;
  try {
    response.result = runReplacementPdfGenerationTask(task);
  } catch (const std::exception& error) {
    // A page the storage refused is the output's failure, named as the parent names its own.
    const int storage = storageFailures.failure();
    // Termination takes precedence: a write that failed while the export was being cancelled is
    // not presented as a storage problem.
    response.error = storage != 0 && exportTerminationRequested.load() == 0
                         ? outputSaveFailureMessage(task.outputURL, storage)
                         : errorMessage(error);
  }

  try {
    // Written for failures too, as this file is how the error text gets back. The atomic write
    // keeps the parent from reading half a response if the child dies here.
    base::fs::writeFileAtomically(*resultURL, json::encode(response.toJSON()), 0600);
  } catch (const std::exception& error) {
    failChild(error);
  }
  std::exit(response.error ? 1 : 0);
}

// ---- the parent ----------------------------------------------------------------------------

namespace {

// Clears the recorded child on every way out, before the child's own clean-up reaps it.
class ActiveChildRecord {
 public:
  explicit ActiveChildRecord(pid_t pid) { activeExportChildProcessID.store(pid); }
  ~ActiveChildRecord() { activeExportChildProcessID.store(0); }
  // A copy's destructor would clear the number while the child is still running.
  ActiveChildRecord(const ActiveChildRecord&) = delete;
  ActiveChildRecord& operator=(const ActiveChildRecord&) = delete;
};

// The number the child ended with: its exit code, or the signal that killed it.
int terminationStatus(const base::process::ExitStatus& status) { return status.exited ? status.code : status.signal; }

// An exit code and a signal look alike in this text: a child killed by SIGKILL and one that exited
// with 9 both give status 9.
HelperError processFailed(int status) {
  return HelperError("Replacement PDF generation process failed with status " + std::to_string(status) + ".");
}

}  // namespace

// Runs this same program as the child. Without a reserved protocol output the child's progress
// lines would have nowhere to go, so it fails before spawning.
ReplacementPdfGenerationResult generateReplacementPdfPagesInChild(const ReplacementPdfGenerationTask& task,
                                                                  const fs::path& resultURL) {
  const std::optional<int> protocolOutput = helperProtocolOutput();
  if (!protocolOutput) throw HelperError("Replacement PDF generation child requires helper protocol output.");
  return generateReplacementPdfPagesInChild(task, resultURL, {"/proc/self/exe", *protocolOutput});
}

ReplacementPdfGenerationResult generateReplacementPdfPagesInChild(const ReplacementPdfGenerationTask& task,
                                                                  const fs::path& resultURL,
                                                                  const ReplacementGenerationChildProgram& program) {
  if (program.protocolOutput < 0) {
    throw HelperError("Replacement PDF generation child requires helper protocol output.");
  }
  base::process::SpawnOptions options;
  // The program's real path as its name, and the very file this process runs as the program, even
  // when its name was relative or the file has been replaced since.
  std::error_code ignored;
  // A path that is no symbolic link gives an empty name and an ignored error, and the executable's
  // own path is used instead.
  const fs::path name = fs::read_symlink(program.executable, ignored);
  options.argv = {name.empty() ? program.executable.string() : name.string(), "export-generate-replacements",
                  resultURL.string()};
  options.executable = program.executable.string();
  options.stdinBytes = json::encode(task.toJSON());
  options.stdoutMode = base::process::Stream::descriptor;
  options.stdoutDescriptor = program.protocolOutput;
  options.stderrMode = base::process::Stream::inherit;
  // The child has to share this group, which it also checks for itself in joinParentProcessGroup.
  options.newProcessGroup = false;
  // A helper killed outright takes the child with it.
  options.parentDeathSignal = SIGKILL;

  base::process::Child child = base::process::Child::spawn(options);
  base::process::ExitStatus status;
  {
    const ActiveChildRecord record(child.pid());
    // Looked at only after the number is recorded. A request that arrived earlier found no child
    // to signal and is passed on here; a later one finds the number in place.
    if (exportTerminationRequested.load() != 0) child.signal(SIGTERM);
    base::process::WaitOptions wait;
    // Once the child is reaped the system may give its number to another process, so the record is
    // cleared first, or a late signal could hit a stranger.
    wait.beforeReap = [] { activeExportChildProcessID.store(0); };
    status = child.communicate(wait).status;
  }
  // Comes before the result is looked at, so that a cancelled export is reported as cancelled and
  // not as a failed child.
  throwIfExportTerminationRequested();

  const int statusNumber = terminationStatus(status);
  std::error_code missing;
  // Without a file the status is all there is to report. When there is one, its error text is
  // preferred to the bare status below.
  if (!fs::exists(resultURL, missing)) throw processFailed(statusNumber);
  const ReplacementPdfGenerationChildResponse response = ReplacementPdfGenerationChildResponse::fromJSON(
      json::parse(base::fs::readFile(resultURL, kMaxResultFileBytes)));
  if (response.error) throw HelperError(*response.error);
  // A result counts only with a successful exit: a child killed after writing its response still
  // fails, as does a response with neither result nor error.
  if (!status.success() || !response.result) throw processFailed(statusNumber);
  return *response.result;
}

}  // namespace zyvocr
