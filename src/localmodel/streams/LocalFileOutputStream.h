#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "localmodel/streams/IOutputStream.h"

namespace ZEV {

// Writes one local file through a POSIX descriptor, without a buffer of its
// own: every Write has reached the file when it returns, so the file's size on
// disk is the number of bytes written so far (a resumed download takes its
// offset from it).
//
// Used by one thread at a time (the synchronisation thread, or the update
// agent's thread); no locking.
class LocalFileOutputStream : public IOutputStream {
 public:
  // Opens the file for writing at offset 0; missing parent folders are
  // created first. A symbolic link or anything but a regular file at the path
  // is refused. With `resume` an existing file keeps its bytes (a resumed
  // download continues it); without, it is emptied, so that the remains of an
  // earlier attempt never end up inside a fresh file. A file that cannot be
  // opened is logged and throws LocalFileIOException(1).
  LocalFileOutputStream(const std::wstring& path, bool resume);
  // Closes; never removes the file.
  ~LocalFileOutputStream() override;
  LocalFileOutputStream(const LocalFileOutputStream&) = delete;
  LocalFileOutputStream& operator=(const LocalFileOutputStream&) = delete;

  // Creates a new, empty file of this user alone (mode 0600, created
  // exclusively, no symbolic link followed) under a fresh name starting with
  // `prefix` in `folder`, and opens it. Throws through ZEVFS::ThrowFileIOError
  // when no file can be made there.
  static boost::shared_ptr<LocalFileOutputStream> CreateUnique(const std::wstring& folder,
                                                               const std::wstring& prefix);

  // Writes every byte at the current position and returns `length`. On a
  // closed stream logs and throws LocalFileIOException(1); a failed write
  // throws through ZEVFS::ThrowFileIOError (a full disk as
  // LocalFileIOException(ENOSPC)).
  size_t Write(const void* data, size_t length) override;
  // Closes the file, which stays; a second call does nothing.
  void Close() override;
  // While open: closes and removes the file, ignoring a failed removal. On a
  // closed stream nothing happens and the file stays.
  void Abort() override;
  // Moves the write position to the byte offset (past the end leaves a hole
  // once written). Does nothing on a closed stream.
  virtual void SetFilePos(std::uint64_t position);
  std::wstring GetFilePath() const { return path_; }

 private:
  struct AdoptDescriptor {};
  LocalFileOutputStream(AdoptDescriptor, int descriptor, const std::wstring& path);

  int descriptor_ = -1;  // -1 once closed
  const std::wstring path_;
};

}  // namespace ZEV
