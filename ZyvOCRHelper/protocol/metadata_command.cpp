#include "ZyvOCRHelper/protocol/metadata_command.h"

#include <optional>
#include <set>

#include "ZyvOCRHelper/protocol/document_metadata.h"
#include "ZyvOCRHelper/protocol/helper_log.h"

namespace zyvocr {

MetadataResponse metadata(const MetadataRequest& request, const ExpansionFileSystem& fileSystem) {
  const double startedAt = helperUptimeSeconds();
  const auto inputCount = static_cast<std::int64_t>(request.paths.size());
  helperLog("metadata-request-started", {{"inputCount", inputCount}});

  InputExpansion expansion = expandInputPaths(request.paths, request.tryAllFileTypes.value_or(false), fileSystem);
  MetadataResponse response;
  std::vector<DocumentImportFailure> failures = std::move(expansion.failures);

  for (std::size_t i = 0; i < expansion.paths.size(); ++i) {
    const std::string& path = expansion.paths[i];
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
      if (trace != nullptr) trace->log("failed", {{"outcome", metadataOutcomeText(failure.outcome())}});
      failures.push_back(DocumentImportFailure{path, failure.what()});
    } catch (const std::exception& error) {
      if (trace != nullptr) {
        LogDetails details = metadataErrorFacts(&error);
        details.emplace_back("outcome", metadataOutcomeText(MetadataOutcome::accessFailed));
        trace->log("failed", details);
      }
      failures.push_back(DocumentImportFailure{path, error.what()});
    }
  }

  // Of several failures for one path only the first is reported.
  std::set<std::string> reported;
  for (auto& failure : failures) {
    if (reported.insert(failure.path).second) response.failures.push_back(std::move(failure));
  }

  helperLog("metadata-request-completed",
            {{"inputCount", inputCount},
             {"discoveredFileCount", expansion.paths.size()},
             {"importedCount", response.documents.size()},
             {"failureCount", response.failures.size()},
             {"durationMs", helperElapsedMilliseconds(startedAt)}});
  return response;
}

}  // namespace zyvocr
