/*
 * Works through the attachments one at a time: a load hands its result over through a promise
 * while the calling thread polls the matching future, relays a cancel and logs page counts. The
 * output is then installed beside its source, and the temporary one is removed whether the install
 * worked or threw. The first error or cancel returns at once, leaving earlier saves in place and
 * listed.
 */
#include "extensions/host/delivery.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include <unistd.h>

#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/tempfile/tempfile.h"
#include "extensions/shared/extension_error.h"
#include "extensions/shared/extension_outputs.h"
#include "extensions/shared/file_intake.h"

namespace zyvocr::extension_host {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Loaded {
  std::optional<std::string> url;
  std::exception_ptr error;
};

// Moves the output into the folder without replacing anything. An output made on another file
// system (the source's folder refused a private folder) is copied into the folder first.
fs::path install(const fs::path& output, const fs::path& folder) {
  const fs::path destination = folder / output.filename();
  // Tested first so that a missing or unwritable folder is reported against the destination; any
  // cause other than ENOENT becomes EACCES.
  if (::access(folder.c_str(), W_OK) != 0) {
    throw base::fs::FileError::fromErrno(errno == ENOENT ? ENOENT : EACCES, destination, base::fs::FileAccess::write);
  }
  try {
    return base::fs::installWithoutReplacing(output, destination);
  } catch (const base::fs::FileError& e) {
    if (e.posixErrno() != EXDEV) throw;
  }
  // A rename cannot cross file systems, so the copy is staged under a temporary name in the target
  // folder. The destination name appears only through the final install, never on a half-copied
  // file.
  auto staged = base::tempfile::TempFile::create("output", base::fs::pathExtension(output.string()), folder);
  staged.closeFd();
  fs::copy_file(output, staged.path(), fs::copy_options::overwrite_existing);
  const fs::path installed = base::fs::installWithoutReplacing(staged.path(), destination);
  staged.keep();
  fs::remove(output);
  return installed;
}

// The pointer must not be null, since rethrowing a null one is undefined; the caller tests the
// error first.
std::string messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "The output could not be made.";
  }
}

bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

int deliverOutputs(const std::vector<ExtensionItem>& items, const std::atomic<bool>& cancelled, TextView& log,
                   std::vector<std::string>& saved) {
  const auto fail = [&log](const std::string& message) {
    log.appendStatus(StyledText::bold("*** " + message + "\n"));
    return 1;
  };
  for (const auto& item : items) {
    for (const auto& attachment : item.attachments) {
      const auto& source = attachment.sourceURL();
      const auto types = attachment.registeredTypeIdentifiers();
      if (!source || types.empty()) continue;
      if (cancelled) return 2;

      // Shared because a promise cannot be copied, while a handler holding a shared pointer can.
      // The handler must run exactly once: a second set_value throws, and without a call the loop
      // below never ends.
      auto done = std::make_shared<std::promise<Loaded>>();
      auto loaded = done->get_future();
      const auto progress = attachment.loadInPlaceFileRepresentation(
          types.front(), [done](std::optional<std::string> url, bool, std::exception_ptr error) {
            done->set_value(Loaded{std::move(url), std::move(error)});
          });
      bool cancelSent = false;
      std::int64_t pagesShown = 0;
      const std::string name = zyvDisplayName(*source);
      // A cancel does not leave this loop: it waits until the handler reports, so the path of a
      // partial output is still collected.
      while (loaded.wait_for(20ms) != std::future_status::ready) {
        if (cancelled && !cancelSent) {
          progress->cancel();
          cancelSent = true;
        }
        const std::int64_t written = progress->completedUnitCount();
        // With a total of 5, polls reading 2, 2 and 5 log only page 2: repeats are skipped, and
        // the full count is left to the "Saved" line.
        if (!cancelSent && written > pagesShown && written < progress->totalUnitCount()) {
          pagesShown = written;
          log.appendStatus(StyledText::small("Page " + std::to_string(written) + " / " +
                                             std::to_string(progress->totalUnitCount()) + " of " + name +
                                             " written.\n"));
        }
      }
      const Loaded result = loaded.get();
      if (result.error) {
        if (result.url) removeTemporaryOutput(*result.url);
        // Once a cancel was sent, an error of any type counts as the cancel.
        if (cancelSent || isCancellation(result.error)) return 2;
        return fail(messageOf(result.error));
      }
      if (!result.url) return fail("The output of " + *source + " could not be made.");
      fs::path installed;
      try {
        installed = install(*result.url, base::fs::deletingLastPathComponent(base::fs::absolutePath(*source)));
      } catch (const std::exception& e) {
        removeTemporaryOutput(*result.url);
        return fail(e.what());
      }
      removeTemporaryOutput(*result.url);
      saved.push_back(installed.string());
      log.appendStatus(StyledText::small("Saved " + installed.string() + ".\n"));
    }
  }
  return 0;
}

}  // namespace zyvocr::extension_host
