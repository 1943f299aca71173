// The files and folders a conversion makes for the user alone (files mode 0600, never written
// through a symbolic link; temporary folders mode 0700), and the "IO error" that reports a system
// failure while making, writing or reading them.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/tempfile/tempfile.h"
#include "quorrel/error/error.h"

namespace quorrel::conversion {

// The "IO error" of an errno value.
error::QuorrelError io_error(int error);

// What writing does when the file is there already.
enum class ExistingFile { refuse, replace };

// Writes `bytes` as the file at `path`, readable and writable by the owner only. An existing file is
// refused (EEXIST) or replaced, as `existing` says. Throws io_error.
void write_private_file(const std::filesystem::path& path, std::string_view bytes, ExistingFile existing);

// A new temporary folder named `prefix` and six random characters, removed with the object.
// Throws io_error.
zyvocr::base::tempfile::TempDir private_temp_dir(std::string_view prefix);

}  // namespace quorrel::conversion
