#include "ZyvOCRHelper/protocol/import_failures.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace zyvocr {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

std::uint32_t size32(std::size_t size) {
  // Requests are capped far below this; a larger text would be a fault upstream.
  if (size > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("import failure text too long");
  return static_cast<std::uint32_t>(size);
}

}  // namespace

const char* ImportFailureList::store(std::string_view text) {
  if (text.empty()) return "";
  if (blocks_.empty() || blockSize_ - blockUsed_ < text.size()) {
    blockSize_ = std::max(kBlockBytes, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
    blockUsed_ = 0;
  }
  char* at = blocks_.back().get() + blockUsed_;
  std::copy(text.begin(), text.end(), at);
  blockUsed_ += text.size();
  return at;
}

void ImportFailureList::push_back(std::string_view path, std::string_view message) {
  const std::string_view last = lastMessage_;
  const std::size_t most = std::min(last.size(), message.size());
  std::size_t prefix = 0;
  while (prefix < most && last[prefix] == message[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < most - prefix && last[last.size() - 1 - suffix] == message[message.size() - 1 - suffix]) ++suffix;
  const std::string_view middle = message.substr(prefix, message.size() - prefix - suffix);

  entries_.push_back(Entry{store(path), store(middle), size32(path.size()), size32(middle.size()), size32(prefix),
                           size32(suffix)});
  dropped_.push_back(false);
  lastMessage_.assign(message);
}

void ImportFailureList::keepFirstPerPath() {
  const auto pathOf = [this](std::size_t i) { return std::string_view(entries_[i].path, entries_[i].pathSize); };
  std::vector<std::uint32_t> order(entries_.size());
  std::iota(order.begin(), order.end(), 0U);
  // Stable: within one path the earliest failure comes first and is the one kept.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return pathOf(a) < pathOf(b); });
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (pathOf(order[k]) == pathOf(order[k - 1]) && !dropped_[order[k]]) {
      dropped_[order[k]] = true;
      ++droppedCount_;
    }
  }
}

void ImportFailureList::forEach(
    const std::function<void(std::string_view path, std::string_view message)>& visit) const {
  std::string message;
  std::string next;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    next.assign(message, 0, entry.sharedPrefix);
    next.append(entry.middle, entry.middleSize);
    next.append(message, message.size() - entry.sharedSuffix, entry.sharedSuffix);
    message.swap(next);
    if (!dropped_[i]) visit(std::string_view(entry.path, entry.pathSize), message);
  }
}

std::vector<DocumentImportFailure> ImportFailureList::records() const {
  std::vector<DocumentImportFailure> out;
  out.reserve(size());
  forEach([&](std::string_view path, std::string_view message) {
    out.push_back(DocumentImportFailure{std::string(path), std::string(message)});
  });
  return out;
}

}  // namespace zyvocr
