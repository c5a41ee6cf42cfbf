#pragma once
// Paths are UTF-8 strings inside the tools on every system; these give them
// to the system in its own form (wide characters on Windows) and show them
// the way the system writes them.
#include <filesystem>
#include <string>

namespace pellux {

std::filesystem::path NativePath(const std::string& utf8);
std::string Utf8Path(const std::filesystem::path& path);

// `name` inside `folder`, with one separator between them.
std::string JoinPath(const std::string& folder, const std::string& name);
// A path as the system writes it: backslashes on Windows.
std::string ShownPath(const std::string& path);

// Whether a file exists and may be read.
bool ReadableFile(const std::string& path);

}  // namespace pellux
