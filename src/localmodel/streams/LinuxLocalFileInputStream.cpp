/*
 * Reads a file straight through a descriptor, with no buffer of its own. The constructor opens it,
 * and the kernel keeps the read position, so a SeekTo decides where the next Read starts. Close
 * sets descriptor_ to -1, which the other methods test before they touch the file.
 */
#include "localmodel/streams/LinuxLocalFileInputStream.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

LinuxLocalFileInputStream::LinuxLocalFileInputStream(const std::wstring& path) : path_(path) {
  do {
    descriptor_ = ::open(WideToUTF8(path).c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor_ < 0 && errno == EINTR);
  if (descriptor_ < 0) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile, L"Could not open file [" << path << L"] for read");
    throw LocalFileIOException(1);
  }
}

LinuxLocalFileInputStream::~LinuxLocalFileInputStream() { Close(); }

bool LinuxLocalFileInputStream::Read(void* buffer, size_t length, size_t& bytesRead) {
  bytesRead = 0;
  if (descriptor_ < 0) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile, L"The file handle is null (closed or unavailable)");
    throw LocalFileIOException(1);
  }
  // read would return 0 for an empty request, which the code below takes for the end of the file.
  if (length == 0) {
    return true;
  }
  ssize_t count;
  do {
    count = ::read(descriptor_, buffer, length);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    // Saved first, because logging may change errno before the throw uses it.
    const int error = errno;
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Could not read file [" << path_ << L"], error " << error);
    ZEVFS::ThrowFileIOError(error);
  }
  if (count == 0) {
    return false;
  }
  // May be less than asked for: with 100 bytes left, a request for 4096 gives 100 and true, and
  // the next call gives 0 and false.
  bytesRead = static_cast<size_t>(count);
  return true;
}

void LinuxLocalFileInputStream::Close() {
  if (descriptor_ >= 0) {
    // The descriptor is released even when close reports an error; retrying
    // could close a descriptor another thread has been given since.
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

bool LinuxLocalFileInputStream::SeekTo(SeekPosition origin, std::int64_t offset) {
  if (descriptor_ < 0) {
    return false;
  }
  int whence;
  switch (origin) {
    case kSeekFromStart:
      whence = SEEK_SET;
      break;
    case kSeekFromCurrent:
      whence = SEEK_CUR;
      break;
    case kSeekFromEnd:
      whence = SEEK_END;
      break;
    default:
      return false;
  }
  // A position past the end is accepted; the next Read then reports the end.
  return ::lseek(descriptor_, static_cast<off_t>(offset), whence) >= 0;
}

std::uint64_t LinuxLocalFileInputStream::GetFileSize() const {
  if (descriptor_ < 0) {
    return 0;
  }
  return ZEVFS::GetFileSize(path_);
}

}  // namespace ZEV
