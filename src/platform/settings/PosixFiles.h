#pragma once

#include <cstddef>
#include <string>

namespace ZEV {

// Small POSIX file helpers shared by the settings, secrets and log files and
// the file system layer. None of them logs: the logger uses them. Any thread
// may call them.

// True when something (also a dangling link) is at the path.
bool PathExists(const std::string& path);

// A rename that fails when anything (also an empty folder) is at the target,
// so nothing is overwritten; false with errno set (EEXIST for that case).
bool RenameNoReplace(const std::string& from, const std::string& to);

// Whole-buffer read and write on a descriptor, retrying after signals and
// short writes; false with errno set on failure.
bool ReadAll(int fd, std::string& bytes);
bool WriteAll(int fd, const char* data, std::size_t size);
bool WriteAll(int fd, const std::string& bytes);

}  // namespace ZEV
