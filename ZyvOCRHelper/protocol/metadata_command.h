// The "metadata" command: the request's paths expanded into files, each file measured, and every
// path or file that could not be used reported once with its message.
#pragma once

#include "ZyvOCRHelper/protocol/input_expansion.h"
#include "ZyvOCRHelper/protocol/metadata_records.h"

namespace zyvocr {

// Never fails: every problem of a path or file becomes a failure record.
MetadataResponse metadata(const MetadataRequest& request,
                          const ExpansionFileSystem& fileSystem = systemExpansionFileSystem());

}  // namespace zyvocr
