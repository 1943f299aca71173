// Files and paths: owned descriptors (fd.h), Foundation-like path texts (path.h), user-facing file
// errors (file_error.h), bounded reads, no-replace installation and atomic replacement (files.h),
// file URLs as absolute strings (file_url.h), and the one gate every path passes on its way to the
// system (system_path.h).
#pragma once

#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/file_url.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/fs/system_path.h"
