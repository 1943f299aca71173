// The files a conversion makes for the user alone (mode 0600, never written through a symbolic
// link), and the "IO error" that reports a system failure while making, writing or reading them
// (its folders are working_folder.h's).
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
