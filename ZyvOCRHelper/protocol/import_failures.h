// The failures of one "metadata" request, kept compactly. A request can name a million paths that
// all fail, and their messages mostly repeat the one before (the same sentence around another file
// name): each message is stored as the part that differs from the previous one, each text in large
// shared blocks instead of a heap string of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/protocol/metadata_records.h"

namespace zyvocr {

class ImportFailureList {
 public:
  void push_back(std::string_view path, std::string_view message);

  // Failures still reported (see keepFirstPerPath).
  std::size_t size() const { return entries_.size() - droppedCount_; }
  bool empty() const { return size() == 0; }

  // Of several failures with the same path only the first stays reported.
  void keepFirstPerPath();

  // Calls visit(path, message) for every reported failure, in order.
  void forEach(const std::function<void(std::string_view path, std::string_view message)>& visit) const;

  std::vector<DocumentImportFailure> records() const;

 private:
  struct Entry {
    const char* path;
    const char* middle;  // the message's bytes between the parts shared with the previous message
    std::uint32_t pathSize;
    std::uint32_t middleSize;
    std::uint32_t sharedPrefix;  // leading bytes of the previous message
    std::uint32_t sharedSuffix;  // trailing bytes of the previous message
  };

  // Copies the text into the current block (a new one when it is full); the copy never moves.
  const char* store(std::string_view text);

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockUsed_ = 0;
  std::size_t blockSize_ = 0;
  std::vector<Entry> entries_;
  std::vector<bool> dropped_;
  std::size_t droppedCount_ = 0;
  std::string lastMessage_;
};

}  // namespace zyvocr
