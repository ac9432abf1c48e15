#pragma once

// How the file system layer reports a failed platform call.

namespace ZEVFS {

// Throws for the errno value of a failed operation, logging nothing (callers
// log first): LocalFileAccessDeniedException for EACCES, EPERM and EROFS,
// FileNotFoundException for ENOENT and ENOTDIR, and LocalFileIOException for
// everything else (ENOSPC and EDQUOT for a full disk among them), each file
// error carrying its errno value. FileNotFoundException is a
// LocalFileIOException, so a file that vanished is one file's local failure.
[[noreturn]] void ThrowFileIOError(int code);

}  // namespace ZEVFS
