#include "ZyvOCRHelper/cli/command_line.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "ZyvOCRHelper/cli/app_settings.h"
#include "ZyvOCRHelper/cli/cli_export.h"
#include "ZyvOCRHelper/cli/cli_options.h"
#include "ZyvOCRHelper/cli/cli_streams.h"
#include "ZyvOCRHelper/cli/diagnostics_report.h"
#include "ZyvOCRHelper/cli/language_selection.h"
#include "ZyvOCRHelper/cli/local_llm_request.h"
#include "ZyvOCRHelper/cli/local_llm_runtime.h"
#include "ZyvOCRHelper/cli/local_llm_settings.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/protocol/capture.h"
#include "ZyvOCRHelper/protocol/document_metadata.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/metadata_command.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "ZyvOCRHelper/recognition/ocr_command.h"
#include "ZyvOCRHelper/recognition/page_ocr.h"
#include "ZyvOCRHelper/recognition/page_text_assembly.h"
#include "base/fs/path.h"
#include "base/process/process.h"
#include "base/tempfile/pending_files.h"
#include "base/tempfile/tempfile.h"

namespace zyvocr {

namespace {

// A shell that started us in a folder says so in PWD; relative paths in the options follow it. A
// program that starts us in another folder without updating PWD leaves a stale value naming its
// own folder, so PWD counts only when it is the very folder we run in (same device and inode);
// otherwise the real working directory stays.
void adoptWorkingDirectoryFromEnvironment() {
  const char* pwd = std::getenv("PWD");
  if (pwd == nullptr || pwd[0] != '/') return;
  struct stat named {};
  struct stat current {};
  if (::stat(pwd, &named) != 0 || ::stat(".", &current) != 0) return;
  if (named.st_dev == current.st_dev && named.st_ino == current.st_ino) (void)::chdir(pwd);
}

// An interrupted or terminated run stops the programs it started (the OCR AI runtime, the screen
// capture), removes its temporary files and ends with status 1 like any other failure.
void stopOnTerminationSignal(int) {
  base::process::signalRegisteredChildren(SIGTERM);
  base::tempfile::removePendingFiles();
  ::_exit(1);
}

void installTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = stopOnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signalNumber, &action, nullptr);
}

std::optional<std::string> firstValue(const std::vector<std::string>& args, const std::vector<std::string>& names) {
  const auto values = cliValuesAfter(args, names);
  if (values.empty()) return std::nullopt;
  return values.front();
}

// Something (a file, a folder, even a dangling link) is at the path.
bool somethingExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The name of the PDF that standard-output mode writes and then copies out; a termination signal
// removes it, and so does the end of the run.
class StagedOutput {
 public:
  StagedOutput() : path_(tempURL("pdf")), slot_(base::tempfile::registerPendingFile(path_)) {}
  ~StagedOutput() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    base::tempfile::unregisterPendingFile(slot_);
  }
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int slot_;
};

// One run after the help and the listings: its options, settings and temporary files. The
// temporary files go when the run object does.
class CommandLineRun {
 public:
  CommandLineRun(std::string executable, std::vector<std::string> args, std::optional<CliAppSettings> appSettings,
                 CliStandardOutput& standardOutput)
      : executable_(std::move(executable)),
        args_(std::move(args)),
        appSettings_(std::move(appSettings)),
        standardOutput_(standardOutput) {
    input_ = firstValue(args_, kCliInputOptions);
    output_ = firstValue(args_, kCliOutputOptions);
    silent_ = cliHasFlag(args_, "--silent");
    force_ = cliHasFlag(args_, "--force");
    barcode_ = cliHasFlag(args_, "--barcode");
    screenshot_ = cliHasFlag(args_, "--screenshot");
    verbose_ = cliVerbose(args_);
    localLlm_ = !cliForceAppleVision(args_) && cliUseLocalLlm(args_);
    quiet_ = silent_ || output_ == "-";
  }

  // The runtime goes before the temporary files, on success and on failure alike.
  ~CommandLineRun() {
    if (server_) server_->stop();
  }
  CommandLineRun(const CommandLineRun&) = delete;
  CommandLineRun& operator=(const CommandLineRun&) = delete;

  // Returns the exit status; throws the failure that ends the run.
  int run() {
    if (const auto failure = cliValidationFailure({.executable = executable_,
                                                   .input = input_,
                                                   .output = output_,
                                                   .screenshot = screenshot_,
                                                   .verbose = verbose_,
                                                   .barcode = barcode_,
                                                   .localLlm = localLlm_,
                                                   .languageOption = cliHasLanguageOption(args_),
                                                   .storeBuild = cliIsMacAppStoreBuild()})) {
      throw HelperError(*failure);
    }
    // An empty path would name the working directory and recognise whatever file comes first.
    if (!screenshot_ && input_ && input_->empty()) throw HelperError("No input file was given.");
    settings_ = cliSettings(appSettings_, args_, !localLlm_);
    if (input_ == "-") {
      stagedInput_.emplace(cliTemporaryInputURL());
      input_ = stagedInput_->path().string();
    }
    if (output_ == "-") {
      stagedOutput_.emplace();
      output_ = stagedOutput_->path().string();
    }
    if (verbose_) {
      printDiagnostics(executable_, input_, output_, screenshot_, quiet_, std::cout);
      std::cout << "Engine: " << (localLlm_ ? "OCR AI" : "Tesseract") << '\n';
      cliPrintLanguageDiagnostics(settings_, std::cout);
    }
    if (output_) {
      const std::string outputPath = base::fs::normalizedFilePath(*output_);
      if (somethingExists(outputPath) && !force_) throw HelperError("ERROR: File exists. Force overwrite with --force.");
      // A device or folder is never replaced, so it is refused before the pages are read.
      requireReplaceableOutput(outputPath);
    }
    const CliLocalLlmModelProfile profile = cliLocalLlmModelProfile(appSettings_);
    if (localLlm_) llmSettings_.emplace(profile, appSettings_, cliLocalLlmPrompt(args_, profile));
    if (screenshot_) {
      screenshotFlow();
    } else if (!input_) {
      // "zyvocr scan.png" names a file but not as the input: say so before the help.
      if (!cliStrayArguments(args_).bareArguments.empty()) writeCLIError("Give the file with --input.");
      std::cout << cliHelpText() << '\n';
      return 1;
    } else {
      fileFlow();
    }
    return 0;
  }

 private:
  std::string recognitionType() const { return barcode_ ? "barcode" : "text"; }

  void fileFlow() {
    const std::string path = base::fs::normalizedFilePath(*input_);
    MetadataRequest request;
    request.paths = {path};
    if (appSettings_) request.tryAllFileTypes = appSettings_->tryAllFileTypes;
    const MetadataResponse response = metadata(request);
    if (response.documents.empty()) {
      if (!response.failures.empty()) throw HelperError(terminalMetadataMessage(response.failures.front().message));
      throw HelperError(inputFailureMessage(*input_));
    }
    const DocumentMetadataPayload& document = response.documents.front();
    if (verbose_) {
      std::cout << "Detected " << document.kind << " with " << document.pageCount << " page(s): " << document.path
                << '\n';
    }
    const std::vector<OCRPagePayload> pages = localLlm_ ? localLlmPages(document) : visionPages(document);
    if (!quiet_) {
      std::vector<std::string> texts;
      for (const auto& page : pages) {
        if (!page.text.empty()) texts.push_back(page.text);
      }
      printRecognizedText(zyvOCRJoinTextBlocks(texts, settings_.shouldRemoveAllBlankLines()));
    }
    writeSearchablePdf(document, pages);
  }

  std::vector<OCRPagePayload> visionPages(const DocumentMetadataPayload& document) {
    OCRRequest ocrRequest;
    ocrRequest.path = document.path;
    ocrRequest.kind = document.kind;
    ocrRequest.allPages = true;
    ocrRequest.type = recognitionType();
    ocrRequest.rotations = std::vector<double>(static_cast<std::size_t>(document.pageCount), 0.0);
    ocrRequest.progressUpdates = false;
    ocrRequest.settings = settings_;
    return ocr(ocrRequest).pages;
  }

  // The runtime started once, then each page rendered, sent and its image removed, in order.
  std::vector<OCRPagePayload> localLlmPages(const DocumentMetadataPayload& document) {
    startLocalLlm();
    std::vector<OCRPagePayload> pages;
    for (std::int64_t i = 0; i < document.pageCount; ++i) pages.push_back(localLlmPage(document, i));
    return pages;
  }

  void startLocalLlm() {
    if (!llmSettings_) throw HelperError("OCR AI settings are missing.");
    const CliLocalLlmAssets assets = resolveCliLocalLlmAssets(*llmSettings_);
    server_ = CliLocalLlmServer::start(assets, *llmSettings_, verbose_, std::cout);
    server_->waitUntilReady(verbose_, std::cout);
  }

  OCRPagePayload localLlmPage(const DocumentMetadataPayload& document, std::int64_t pageIndex) {
    const bool pdf = document.kind == "pdf";
    if (verbose_) std::cout << "Rendering page " << pageIndex + 1 << " for OCR AI...\n" << std::flush;
    const double rotation = localLlmRotation(document, pageIndex);
    const auto longEdge = static_cast<double>(llmSettings_->imageMaxEdge);
    const Image image = pdf ? renderPdfPage(document.path, pageIndex, rotation, longEdge)
                            : renderImage(document.path, rotation, longEdge, llmSettings_->allowUpscaling);
    const std::filesystem::path png = saveTemporaryPng(image);
    struct RemoveAfterUse {
      const std::filesystem::path& path;
      ~RemoveAfterUse() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
      }
    } removeAfterUse{png};
    if (verbose_) std::cout << "Sending page " << pageIndex + 1 << " to OCR AI...\n" << std::flush;
    OCRPagePayload page;
    page.pageIndex = pageIndex;
    page.text = requestCliLocalLlmOcr(png, server_->port(), *llmSettings_);
    if (!page.text.empty()) page.observations.push_back({page.text, {0, 0, 1, 1}, std::nullopt});
    page.rotation = rotation;
    return page;
  }

  // Upright pages as they are; with orientation detection on, the turn a small preview asks for,
  // applied the way the page's kind turns (clockwise for PDF pages, like /Rotate), as recognition
  // does, so sideways and upside-down PDF pages reach the model and the exported PDF upright.
  double localLlmRotation(const DocumentMetadataPayload& document, std::int64_t pageIndex) const {
    return resolvedOCRRotation(document.path, document.kind, pageIndex, 0, &settings_, nullptr);
  }

  void screenshotFlow() {
    if (verbose_) std::cout << "Taking screenshot...\n";
    std::cout.flush();
    if (localLlm_) {
      const std::filesystem::path png = captureScreenshotURL(settings_);
      const DocumentMetadataPayload document = documentMetadata(png);
      startLocalLlm();
      const OCRPagePayload page = localLlmPage(document, 0);
      printRecognizedText(page.text);
      writeSearchablePdf(document, {page});
      return;
    }
    CaptureRequest request;
    request.type = recognitionType();
    request.settings = settings_;
    const auto recognize = [](const std::filesystem::path& png, const std::string& type,
                              const SettingsPayload& settings) {
      return ocrPage(png.string(), std::string("image"), 0, type, 0, settings, nullptr);
    };
    const CaptureResponse response = capture(request, defaultCaptureSteps(recognize));
    printRecognizedText(response.page.text);
    writeSearchablePdf(response.document, {response.page});
  }

  // Text that did not reach its reader fails the run before anything else is written.
  void printRecognizedText(const std::string& text) {
    if (quiet_) return;
    std::cout << text << (settings_.shouldRemoveAllBlankLines() ? zyvOCRTerminalLineEnding(text) : std::string("\n"));
    standardOutput_.flush();
  }

  void writeSearchablePdf(const DocumentMetadataPayload& document, const std::vector<OCRPagePayload>& pages) {
    if (!output_) return;
    const std::string path = base::fs::normalizedFilePath(*output_);
    if (verbose_) std::cout << "Exporting searchable PDF to " << path << "...\n";
    standardOutput_.flush();
    cliExportSearchablePdf(path, document, pages, settings_);
    if (stagedOutput_) cliWriteFileToStandardOutput(path);
  }

  // Why an input gave no document and no failure: an empty folder, an unusable file, or nothing.
  static std::string inputFailureMessage(const std::string& input) {
    const std::string path = base::fs::normalizedFilePath(input);
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) return "ERROR: Input directory does not contain a supported image or PDF.";
    if (std::filesystem::exists(status)) return "ERROR: Input file must be a supported image or PDF.";
    return "ERROR: Input path could not be accessed: " + path +
           ". Confirm that it exists and that ZyvOCR has permission to read it.";
  }

  std::string executable_;
  std::vector<std::string> args_;
  std::optional<CliAppSettings> appSettings_;
  CliStandardOutput& standardOutput_;
  std::optional<std::string> input_;
  std::optional<std::string> output_;
  bool silent_ = false;
  bool force_ = false;
  bool barcode_ = false;
  bool screenshot_ = false;
  bool verbose_ = false;
  bool localLlm_ = false;
  bool quiet_ = false;
  SettingsPayload settings_;
  std::optional<base::tempfile::TempFile> stagedInput_;
  std::optional<StagedOutput> stagedOutput_;
  std::optional<CliLocalLlmSettings> llmSettings_;
  std::unique_ptr<CliLocalLlmServer> server_;
};

// Runs and cleans up: the run's temporary files are gone and its runtime stopped before the one
// failure line is written. Everything printed is written out before the status is returned.
int runAndReport(std::string executable, std::vector<std::string> args, std::optional<CliAppSettings> appSettings,
                 CliStandardOutput& standardOutput) {
  const bool verbose = cliVerbose(args);
  try {
    CommandLineRun run(std::move(executable), std::move(args), std::move(appSettings), standardOutput);
    const int status = run.run();
    standardOutput.flush();
    return status;
  } catch (const std::exception& error) {
    // What was printed comes first; a reader that is gone cannot take it, and one line tells why.
    std::cout.flush();
    writeCLIError(errorMessage(error));
    // The runtime's own account of its failure only when asked for: it can run to many lines.
    if (const auto* runtime = dynamic_cast<const CliLocalLlmRuntimeError*>(&error); runtime && verbose) {
      if (!runtime->log().empty()) writeCLIError(runtime->log());
    }
    return 1;
  }
}

// Help and listings: their status, unless what they print cannot be written.
int printedStatus(int status, CliStandardOutput& standardOutput) {
  try {
    standardOutput.flush();
    return status;
  } catch (const std::exception& error) {
    writeCLIError(errorMessage(error));
    return 1;
  }
}

// Arguments the options do not use: each unknown option is named, so that a misspelt one
// ("--ouput") is not silently without effect.
void warnAboutIgnoredOptions(const std::vector<std::string>& args) {
  for (const auto& option : cliStrayArguments(args).unknownOptions) writeCLIError("Ignored unknown option: " + option);
}

// One whole run after the entry test; its exit status.
int commandLineStatus(int argc, char** argv, CliStandardOutput& standardOutput) {
  const std::vector<std::string> args = cliArguments(argc, argv);
  if (args.empty() || cliHasFlag(args, "--help") || cliHasFlag(args, "-h")) {
    std::cout << cliHelpText() << '\n';
    return printedStatus(args.empty() ? 1 : 0, standardOutput);
  }
  warnAboutIgnoredOptions(args);
  std::optional<CliAppSettings> appSettings = loadCliAppSettings();
  // The listings answer before any option is checked.
  if (cliHasFlag(args, "--list-languages")) {
    cliPrintLanguages(std::cout);
    return printedStatus(0, standardOutput);
  }
  if (cliHasFlag(args, "--list-language-sets")) {
    cliPrintLanguageSets(appSettings, std::cout);
    return printedStatus(0, standardOutput);
  }
  const std::string executable = argc >= 1 && argv[0] != nullptr ? argv[0] : "zyvocr";
  return runAndReport(executable, args, std::move(appSettings), standardOutput);
}

}  // namespace

bool shouldRunCommandLineInterface(int argc, char** argv) {
  if (argc >= 1 && argv[0] != nullptr) {
    std::string_view program(argv[0]);
    const auto slash = program.rfind('/');
    if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
    if (program == "zyvocr") return true;
  }
  if (argc >= 2 && argv[1] != nullptr) {
    const std::string_view first(argv[1]);
    if (first == "--cli" || first.starts_with("-")) return true;
  }
  return false;
}

std::vector<std::string> cliArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg != "--cli" && arg != "--show-dock" && arg != "--silence-notifications") args.emplace_back(arg);
  }
  return args;
}

[[noreturn]] void runCommandLineInterface(int argc, char** argv) {
  installTerminationHandlers();
  adoptWorkingDirectoryFromEnvironment();
  int status = 1;
  {
    CliStandardOutput standardOutput;
    status = commandLineStatus(argc, argv, standardOutput);
  }
  std::exit(status);
}

}  // namespace zyvocr
