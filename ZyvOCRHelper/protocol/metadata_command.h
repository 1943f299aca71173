// The "metadata" command: the request's paths expanded into files, each file measured, and every
// path or file that could not be used reported once with its message.
#pragma once

#include "ZyvOCRHelper/protocol/import_failures.h"
#include "ZyvOCRHelper/protocol/input_expansion.h"
#include "ZyvOCRHelper/protocol/metadata_records.h"

namespace zyvocr {

// The command's answer as it is built: the failures stay in their compact form, so a request of a
// million failing paths costs a few times its own size, not dozens.
struct MetadataAnswer {
  std::vector<DocumentMetadataPayload> documents;
  ImportFailureList failures;  // one per path, the first reported

  MetadataResponse response() const;
};

// Never fails: every problem of a path or file becomes a failure record. The request is consumed:
// its paths are released as they are expanded.
MetadataAnswer metadataAnswer(MetadataRequest request,
                              const ExpansionFileSystem& fileSystem = systemExpansionFileSystem());
MetadataResponse metadata(const MetadataRequest& request,
                          const ExpansionFileSystem& fileSystem = systemExpansionFileSystem());

// Writes the answer as the reply line, byte for byte the encoding of response(), with the failures
// encoded and sent a chunk at a time. The documents are encoded before anything is sent, so a value
// that cannot be encoded fails with nothing written.
void writeMetadataAnswerLine(const MetadataAnswer& answer);

}  // namespace zyvocr
