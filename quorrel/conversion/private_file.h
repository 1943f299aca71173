// The files a conversion writes for the user alone (mode 0600, never through a symbolic link), and
// the "IO error" that reports a system failure while writing or reading them.
#pragma once

#include <filesystem>
#include <string_view>

#include "quorrel/error/error.h"

namespace quorrel::conversion {

// The "IO error" of an errno value.
error::QuorrelError io_error(int error);

// What writing does when the file is there already.
enum class ExistingFile { refuse, replace };

// Writes `bytes` as the file at `path`, readable and writable by the owner only. An existing file is
// refused (EEXIST) or replaced, as `existing` says. Throws io_error.
void write_private_file(const std::filesystem::path& path, std::string_view bytes, ExistingFile existing);

}  // namespace quorrel::conversion
