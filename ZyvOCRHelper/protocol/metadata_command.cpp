/*
 * Runs one request from its paths to a finished answer: expansion yields the files, each file is
 * measured in turn, and an exception from one file becomes a failure record while the loop goes
 * on. Failures from the expansion come before those from measuring, and duplicates are removed at
 * the end, so that order decides which message survives. The answer can then be turned into a
 * plain response in memory or written directly as the reply line.
 */
#include "ZyvOCRHelper/protocol/metadata_command.h"

#include <optional>

#include "ZyvOCRHelper/protocol/document_metadata.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/protocol/protocol_channel.h"

namespace zyvocr {

MetadataAnswer metadataAnswer(MetadataRequest request, const ExpansionFileSystem& fileSystem) {
  const double startedAt = helperUptimeSeconds();
  // Counted now, because the paths are moved out of the request below and both log events need the
  // number.
  const auto inputCount = static_cast<std::int64_t>(request.paths.size());
  helperLog("metadata-request-started", {{"inputCount", inputCount}});

  InputExpansion expansion =
      expandInputPaths(std::move(request.paths), request.tryAllFileTypes.value_or(false), fileSystem);
  MetadataAnswer response;
  ImportFailureList& failures = response.failures;
  failures = std::move(expansion.failures);

  for (std::size_t i = 0; i < expansion.paths.size(); ++i) {
    const std::string& path = expansion.paths[i];
    // Exists only while logging is on; otherwise trace is null and the file is measured without
    // diagnostics. The index is the position in the expanded list, not in the request.
    std::optional<MetadataFileDiagnostics> diagnostics;
    if (helperLogEnabled()) {
      diagnostics.emplace(static_cast<std::int64_t>(i), helperUptimeSeconds());
      diagnostics->log("started");
      diagnostics->readResourceFacts(path);
    }
    MetadataFileDiagnostics* trace = diagnostics ? &*diagnostics : nullptr;
    try {
      response.documents.push_back(documentMetadata(path, trace));
      if (trace != nullptr) {
        trace->log("completed", {{"outcome", "opened"}, {"pageCount", response.documents.back().pageCount}});
      }
    } catch (const MetadataFailure& failure) {
      // This handler must stay ahead of the general one: MetadataFailure is itself a
      // std::exception, and its own outcome would otherwise be logged as accessFailed.
      if (trace != nullptr) trace->log("failed", {{"outcome", metadataOutcomeText(failure.outcome())}});
      failures.push_back(path, failure.what());
    } catch (const std::exception& error) {
      if (trace != nullptr) {
        LogDetails details = metadataErrorFacts(&error);
        details.emplace_back("outcome", metadataOutcomeText(MetadataOutcome::accessFailed));
        trace->log("failed", details);
      }
      failures.push_back(path, error.what());
    }
  }

  // Of several failures for one path only the first is reported.
  failures.keepFirstPerPath();

  // One folder with three files, one of them unreadable, gives inputCount 1, discoveredFileCount
  // 3, importedCount 2 and failureCount 1. Failures are counted after the duplicates are gone.
  helperLog("metadata-request-completed",
            {{"inputCount", inputCount},
             {"discoveredFileCount", expansion.paths.size()},
             {"importedCount", response.documents.size()},
             {"failureCount", response.failures.size()},
             {"durationMs", helperElapsedMilliseconds(startedAt)}});
  return response;
}

MetadataResponse MetadataAnswer::response() const { return MetadataResponse{documents, failures.records()}; }

MetadataResponse metadata(const MetadataRequest& request, const ExpansionFileSystem& fileSystem) {
  // metadataAnswer() consumes its request, so it gets a copy and the caller's stays intact.
  return metadataAnswer(MetadataRequest(request), fileSystem).response();
}

void writeMetadataAnswerLine(const MetadataAnswer& answer) {
  // The keys in sorted order, as MetadataResponse::toJSON() has them encoded.
  std::string head = "{\"documents\":";
  base::json::appendEncoded(head, base::json::toValue(answer.documents));
  head += ",\"failures\":[";

  ProtocolLineWriter line;
  line.text() = std::move(head);
  bool first = true;
  answer.failures.forEach([&](std::string_view path, std::string_view message) {
    // The flag, not the buffer's content, decides about the comma, since sendIfFull() may already
    // have sent the previous record. Without failures the array is closed at once as [].
    if (!first) line.text() += ',';
    first = false;
    base::json::appendEncoded(line.text(), DocumentImportFailure{std::string(path), std::string(message)}.toJSON());
    line.sendIfFull();
  });
  line.text() += "]}";
  line.finish();
}

}  // namespace zyvocr
