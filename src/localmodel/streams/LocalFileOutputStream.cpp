#include "localmodel/streams/LocalFileOutputStream.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>

#include <boost/make_shared.hpp>

#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

// The UTF-8 form of an absolute path; empty when the path is relative (it
// would name whatever the working folder holds) or holds U+0000 (the bytes
// would end early and name another file).
std::string NativePath(const std::wstring& path) {
  if (path.empty() || path[0] != L'/' || path.find(L'\0') != std::wstring::npos) {
    return std::string();
  }
  return WideToUTF8(path);
}

void CreateParentFolders(const std::wstring& path) {
  const std::wstring parent = ZEVFS::GetParentPath(path);
  if (parent.empty()) {
    return;
  }
  try {
    ZEVFS::CreateFolder(parent, false, true);
  } catch (const std::exception&) {
    // Opening the file decides; its failure is the one reported.
  }
}

// O_NONBLOCK: opening a FIFO planted at the path must fail instead of
// waiting for a reader. It has no effect on the regular files accepted.
int OpenRegularFileForWriting(const std::string& native) {
  int descriptor;
  do {
    descriptor =
        ::open(native.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return -1;
  }
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

LocalFileOutputStream::LocalFileOutputStream(const std::wstring& path, bool resume) : path_(path) {
  AutoPool pool;
  const std::string native = NativePath(path);
  if (!native.empty()) {
    if (!ZEVFS::FileExists(path)) {
      CreateParentFolders(path);
    }
    descriptor_ = OpenRegularFileForWriting(native);
    if (descriptor_ >= 0 && !resume && ::ftruncate(descriptor_, 0) != 0) {
      Close();
    }
  }
  if (descriptor_ < 0) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile, L"Could not open file [" << path << L"] for read");
    throw LocalFileIOException(1);
  }
}

LocalFileOutputStream::LocalFileOutputStream(AdoptDescriptor, int descriptor,
                                             const std::wstring& path)
    : descriptor_(descriptor), path_(path) {}

LocalFileOutputStream::~LocalFileOutputStream() { Close(); }

boost::shared_ptr<LocalFileOutputStream> LocalFileOutputStream::CreateUnique(
    const std::wstring& folder, const std::wstring& prefix) {
  AutoPool pool;
  const std::string nativeFolder = NativePath(folder);
  if (nativeFolder.empty() || prefix.find(L'/') != std::wstring::npos) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Not a usable folder for a temporary file: " << folder);
    ZEVFS::ThrowFileIOError(EINVAL);
  }
  const std::string name = WideToUTF8(prefix) + "XXXXXX";
  std::string native = (nativeFolder == "/" ? std::string() : nativeFolder) + "/" + name;
  // A new file of mode 0600 that nothing held before; O_NOFOLLOW is passed
  // through so that no symbolic link is ever followed.
  const int descriptor = ZEVFS::MakeUniqueFile(native, O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) {
    const int error = errno;
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Could not make a temporary file in " << folder << L", error " << error);
    ZEVFS::ThrowFileIOError(error);
  }
  const std::wstring path =
      ZEVFS::AppendPath(folder, UTF8ToWide(native.substr(native.size() - name.size())));
  return boost::shared_ptr<LocalFileOutputStream>(
      new LocalFileOutputStream(AdoptDescriptor(), descriptor, path));
}

size_t LocalFileOutputStream::Write(const void* data, size_t length) {
  if (descriptor_ < 0) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile, L"The file handle is NULL (closed or unavailable)");
    throw LocalFileIOException(1);
  }
  AutoPool pool;
  const char* bytes = static_cast<const char*>(data);
  size_t left = length;
  while (left > 0) {
    const ssize_t written = ::write(descriptor_, bytes, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                   L"Could not write file [" << path_ << L"], error " << error);
      ZEVFS::ThrowFileIOError(error);
    }
    bytes += written;
    left -= static_cast<size_t>(written);
  }
  return length;
}

void LocalFileOutputStream::Close() {
  if (descriptor_ >= 0) {
    // Released even when close reports an error: retrying could close a
    // descriptor another thread has been given since.
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

void LocalFileOutputStream::Abort() {
  if (descriptor_ < 0) {
    return;
  }
  Close();
  const std::string native = NativePath(path_);
  if (!native.empty()) {
    ::unlink(native.c_str());
  }
}

void LocalFileOutputStream::SetFilePos(std::uint64_t position) {
  if (descriptor_ >= 0) {
    ::lseek(descriptor_, static_cast<off_t>(position), SEEK_SET);
  }
}

}  // namespace ZEV
