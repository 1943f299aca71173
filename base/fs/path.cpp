/*
 * Path helpers that work mostly on text: names are split, joined and cleaned as strings, and the
 * system is asked just for the home folder, the current folder and, at the end, symbolic links.
 * The text helpers take a view and hand back a new string, with trailing slashes trimmed first
 * where the last component matters. One rule for what counts as an extension is shared by the
 * functions that read, drop or replace it. The normalising call chains tilde expansion, joining to
 * the current folder and lexical clean-up, in that order.
 */
#include "base/fs/path.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "base/fs/system_path.h"
#include "base/unicode/case.h"

namespace zyvocr::base::fs {
namespace {

// A null `name` means the user the process runs as, looked up by real user id. The entry's strings
// live in `buffer`, so the home folder is copied into the returned string before the buffer goes.
// An unknown user or a failed lookup gives an empty string.
std::string homeOfUser(const char* name) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  int rc = name == nullptr ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result)
                           : getpwnam_r(name, &entry, buffer.data(), buffer.size(), &result);
  if (rc != 0 || result == nullptr || result->pw_dir == nullptr) return {};
  return result->pw_dir;
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) throw std::runtime_error("the current folder cannot be determined");
    // ERANGE means the path did not fit, so the buffer doubles (4096, 8192, ...) and the call is
    // repeated; another errno ends the loop by throwing.
    buffer.resize(buffer.size() * 2);
  }
}

std::string_view trimTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Position of the extension's dot in `name`, or npos.
std::size_t extensionDot(std::string_view name) {
  // In "a.tar.gz" the last dot is at 5 and counts. The dot of ".hidden" is at 0 and that of "a."
  // is the final byte, so neither name has an extension.
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string expandTilde(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::string(path);
  std::size_t slash = path.find('/');
  // For "~name/x" the slash is at 5, so four bytes from 1 give "name". For "~/x" it is at 1, which
  // gives an empty user, meaning the current one.
  std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  std::string home;
  if (user.empty()) {
    const char* env = std::getenv("HOME");
    home = (env != nullptr && *env != '\0') ? std::string(env) : homeOfUser(nullptr);
  } else {
    home = homeOfUser(std::string(user).c_str());
  }
  if (home.empty()) return std::string(path);
  std::string rest = slash == std::string_view::npos ? std::string() : std::string(path.substr(slash));
  // `rest` brings its own slash, so a home of "/home/u/" loses its last one and "~/x" becomes
  // "/home/u/x".
  if (home.size() > 1 && home.back() == '/') home.pop_back();
  // A home of "/" would otherwise turn "~/x" into "//x".
  if (home == "/" && !rest.empty()) return rest;
  return home + rest;
}

std::string userConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  return appendingPathComponent(expandTilde("~"), ".config");
}

std::string standardizePath(std::string_view path) {
  if (path.empty()) return {};
  const bool absolute = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  // `pos` may equal the size: the empty part after a trailing slash is then skipped, and `pos`
  // moves past the end to stop the loop.
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(pos, next - pos);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      // A kept ".." must not be cancelled by the next one: "../../x" keeps both, while "a/../b"
      // drops "a". At the root of an absolute path ".." has nothing to remove and is dropped.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string result;
  result.reserve(path.size() + 1);
  if (absolute) result.push_back('/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result.push_back('/');
    result.append(parts[i].data(), parts[i].size());
  }
  // Reached by a relative path that cancels out, such as "a/..". An absolute one has at least its
  // "/".
  if (result.empty()) return std::string(1, '.');
  return result;
}

std::string absolutePath(std::string_view path) {
  // The current folder is asked for only when it is needed: a long list of absolute paths would
  // otherwise cost a system call each.
  if (!path.empty() && path.front() == '/') return std::string(path);
  return absolutePath(path, currentDirectory());
}

std::string absolutePath(std::string_view path, std::string_view base) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  return appendingPathComponent(base, path);
}

std::string normalizedFilePath(std::string_view path) {
  // The tilde goes first: "~/x" does not start with a slash, so joining it first would place it
  // under the current folder.
  return standardizePath(absolutePath(expandTilde(path)));
}

std::string lastPathComponent(std::string_view path) {
  path = trimTrailingSlashes(path);
  if (path == "/") return "/";
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string deletingLastPathComponent(std::string_view path) {
  path = trimTrailingSlashes(path);
  if (path == "/") return "/";
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // The cut keeps the slash so that "/b.png" leaves "/" and not an empty string; "/a/b.png" leaves
  // "/a/", which is trimmed to "/a".
  std::string_view parent = trimTrailingSlashes(path.substr(0, slash + 1));
  return std::string(parent);
}

std::string appendingPathComponent(std::string_view path, std::string_view component) {
  std::string result(path);
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  if (result.empty()) return std::string(component);
  if (component.empty()) return result;
  if (result.back() != '/') result += '/';
  result += component;
  return result;
}

std::string pathExtension(std::string_view path) {
  std::string name = lastPathComponent(path);
  std::size_t dot = extensionDot(name);
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string pathExtensionLowercased(std::string_view path) { return unicode::toLower(pathExtension(path)); }

std::string stemOfLastComponent(std::string_view path) {
  std::string name = lastPathComponent(path);
  std::size_t dot = extensionDot(name);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string deletingPathExtension(std::string_view path) {
  std::string_view trimmed = trimTrailingSlashes(path);
  std::size_t slash = trimmed.rfind('/');
  std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = extensionDot(trimmed.substr(nameStart));
  if (dot == std::string_view::npos) return std::string(trimmed);
  // `dot` counts from the start of the name. In "/d.x/a.b" the name starts at 5 and its dot is at
  // 1, so the cut at 6 gives "/d.x/a"; the folder's own dot is not looked at.
  return std::string(trimmed.substr(0, nameStart + dot));
}

std::string replacingPathExtension(std::string_view path, std::string_view extension) {
  std::string result = deletingPathExtension(path);
  if (!extension.empty()) {
    result += '.';
    result += extension;
  }
  return result;
}

std::filesystem::path resolvedStandardPath(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  // The system would resolve only the part before a NUL byte, which names another file.
  if (!isSystemPath(absolute.native())) return absolute.lexically_normal();
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  // When links cannot be resolved, a loop of links for example, the result is cleaned as text and
  // may still contain links.
  if (error) return absolute.lexically_normal();
  return resolved;
}

}  // namespace zyvocr::base::fs
