// One file measured as a document: whether it is a PDF or an image (content decides before the
// name), its page count and the size of its first page in points, with a fresh identifier; and
// the per-file diagnostics that trace it through its phases when the diagnostics log is on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/protocol/input_expansion.h"
#include "ZyvOCRHelper/protocol/metadata_records.h"

namespace zyvocr {

// Diagnostics of one file of one "metadata" request; made only while the log is on.
class MetadataFileDiagnostics {
 public:
  MetadataFileDiagnostics(std::int64_t fileIndex, double startedAt);

  std::int64_t fileIndex() const { return fileIndex_; }
  const std::optional<std::string>& kind() const { return kind_; }
  MetadataPhase phase() const { return phase_; }
  const LogDetails& facts() const { return facts_; }

  void setKind(std::string kind) { kind_ = std::move(kind); }
  // Sets the phase and logs "phase-started".
  void enterPhase(MetadataPhase phase);

  // Logs "metadata-file-<suffix>" with the facts, the file index, kind, phase and duration, then
  // the details (a detail replaces a fact of the same key).
  void log(const std::string& suffix, const LogDetails& details = {}) const;

  // Adds the file's size, type flags and readability to the facts; a failing query is recorded
  // as facts too. Does nothing while the log is off.
  void readResourceFacts(const std::filesystem::path& path);

 private:
  void setFact(const std::string& key, LogValue value);
  std::int64_t fileIndex_;
  std::optional<std::string> kind_;
  double startedAt_;
  MetadataPhase phase_ = MetadataPhase::fileInfo;
  LogDetails facts_;
};

// Measures one file. Throws MetadataFailure for a file that is not a usable image or PDF, and
// base::fs::FileError when it cannot be opened or read.
DocumentMetadataPayload documentMetadata(const std::filesystem::path& path,
                                         MetadataFileDiagnostics* diagnostics = nullptr);

// A failure message of documentMetadata as the command line prints it to a person: the hints that
// name the desktop's viewer ("Check whether it opens in Preview") name a PDF or image viewer and
// this computer. The protocol's messages stay as they are; any other message comes back unchanged.
std::string terminalMetadataMessage(const std::string& message);

}  // namespace zyvocr
