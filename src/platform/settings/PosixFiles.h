#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace ZEV {

// Small POSIX file helpers shared by the settings, secrets and log files and
// the file system layer. None of them logs: the logger uses them. Any thread
// may call them.

// True when something (also a dangling link) is at the path.
bool PathExists(const std::string& path);

// "<what>: <strerror(errno)>", for problems reported after a failed system call.
std::string ErrnoText(const char* what);

// The path with every link, "." and ".." resolved; empty with errno set when nothing
// exists there (also a dangling link).
std::string ResolvedPath(const std::string& path);

// A rename that fails when anything (also an empty folder) is at the target,
// so nothing is overwritten; false with errno set (EEXIST for that case).
bool RenameNoReplace(const std::string& from, const std::string& to);

// Whole-buffer read and write on a descriptor, retrying after signals and
// short writes; false with errno set on failure.
bool ReadAll(int fd, std::string& bytes);
bool WriteAll(int fd, const char* data, std::size_t size);
bool WriteAll(int fd, const std::string& bytes);

// The whole file; false with errno set (ENOENT when there is none).
bool ReadFileBytes(const std::string& path, std::string& bytes);

// Replaces the file at path with bytes atomically: a temporary file (mode) in
// the same folder, fsync, rename over the old one, fsync of the folder; a
// missing folder is made (0700). False with a reason when any step fails; the
// old file is then untouched. On success, written (when given) receives the
// status of the new file.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, mode_t mode,
                           std::string& problem, struct stat* written = nullptr);

}  // namespace ZEV
