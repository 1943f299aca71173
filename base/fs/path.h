// Path texts with Foundation's semantics: tilde expansion, lexical standardisation (no disk
// access), last component, extension and their replacements. Paths are UTF-8 byte strings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zyvocr::base::fs {

// "~" and "~/x" use the current user's home folder ($HOME, else the password database); "~name"
// and "~name/x" that user's home folder. Anything else, or an unknown user, is returned as is.
std::string expandTilde(std::string_view path);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string userConfigHome();

// Lexical standardisation: repeated slashes collapsed, "." components removed, ".." removing the
// component before it ("/.." is "/"), no trailing slash except for "/" itself. A relative path stays
// relative; ".." components it cannot resolve are kept. "" stays "".
std::string standardizePath(std::string_view path);

// Absolute form: a relative path is joined to the current directory (the process's, or `base`).
std::string absolutePath(std::string_view path);
std::string absolutePath(std::string_view path, std::string_view base);

// What a path from a request becomes before use: tilde expanded, made absolute against the
// current directory, standardised.
std::string normalizedFilePath(std::string_view path);

// Last component ignoring trailing slashes: "/a/b/" -> "b", "/" -> "/", "" -> "".
std::string lastPathComponent(std::string_view path);

// The path without its last component: "/a/b.png" -> "/a", "/b.png" -> "/", "b.png" -> "",
// "/" -> "/".
std::string deletingLastPathComponent(std::string_view path);

// Joins with exactly one slash between.
std::string appendingPathComponent(std::string_view path, std::string_view component);

// Extension of the last component without the dot: "a.tar.gz" -> "gz". Empty when the name has
// no dot, ends in a dot ("a."), or its only dot is the leading one (".hidden").
std::string pathExtension(std::string_view path);
// The same, lower-cased with full Unicode case mapping ("Scan.PDF" -> "pdf").
std::string pathExtensionLowercased(std::string_view path);

// Last component without its extension ("a.tar.gz" -> "a.tar", ".hidden" -> ".hidden").
std::string stemOfLastComponent(std::string_view path);

// Removes the extension (and its dot) from the last component.
std::string deletingPathExtension(std::string_view path);

// Replaces the extension, or adds one when there is none; an empty extension removes it.
std::string replacingPathExtension(std::string_view path, std::string_view extension);

// The absolute form of `path` with symbolic links resolved in the part that exists and "." and ".."
// removed lexically in the rest, so a file that does not exist yet compares equal to the path it
// will be created at, and two names of one existing file compare equal. Reads the file system.
std::filesystem::path resolvedStandardPath(const std::filesystem::path& path);

}  // namespace zyvocr::base::fs
