#include "foundation/FileSystemFlush.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "foundation/FileSystemErrors.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEVFS {
namespace {

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

DurableStepHook& Hook() {  // guarded by HookMutex()
  static DurableStepHook hook;
  return hook;
}

}  // namespace

void SetDurableStepHook(DurableStepHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hook() = std::move(hook);
}

namespace detail {

void ReportDurableStep(DurableStep step, const std::string& path, const std::string& target) {
  DurableStepHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = Hook();
  }
  if (hook) {
    hook(step, path, target);
  }
}

}  // namespace detail

namespace {

// What a flush ahead saw of the file: a write after it changes the size or the modification
// time, a file put in its place has another inode.
struct FlushedVersion {
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;
};

FlushedVersion VersionOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

bool operator==(const FlushedVersion& a, const FlushedVersion& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

// Files flushed ahead, until they are renamed into place. Those never renamed (a fetch given up)
// stay until the bound pushes them out: forgetting one only costs a flush.
class FlushedAhead {
 public:
  void Remember(const std::string& path, const FlushedVersion& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (versions_.size() >= kBound) {
      versions_.erase(versions_.begin());
    }
    versions_[path] = version;
  }

  void Forget(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    versions_.erase(path);
  }

  // Whether the open file at the path is the one flushed ahead. A file that is not is forgotten;
  // one that is stays known, for a second flush before the same rename.
  bool Holds(const std::string& path, int descriptor) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = versions_.find(path);
    if (found == versions_.end()) {
      return false;
    }
    struct stat status;
    if (::fstat(descriptor, &status) == 0 && VersionOf(status) == found->second) {
      return true;
    }
    versions_.erase(found);
    return false;
  }

 private:
  static constexpr std::size_t kBound = 4096;
  std::mutex mutex_;
  std::unordered_map<std::string, FlushedVersion> versions_;
};

FlushedAhead& Flushed() {
  static FlushedAhead flushed;
  return flushed;
}

int Flush(int descriptor) {
  int result;
  do {
    result = ::fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  return result != 0 ? errno : 0;
}

[[noreturn]] void ThrowFlushError(const std::wstring& path, int error) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
               L"Could not flush the file " << path << L", error " << error);
  ThrowFileIOError(error);
}

// The file at the path opened for a flush (a final link not followed); its native path in
// `native`.
int OpenToFlush(const std::wstring& path, std::string& native) {
  native = ZEV::WideToUTF8(path);
  if (path.find(L'\0') != std::wstring::npos) {
    ThrowFlushError(path, EINVAL);  // a NUL would cut the path short
  }
  int descriptor;
  do {
    descriptor = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    ThrowFlushError(path, errno);
  }
  return descriptor;
}

}  // namespace

void FlushFileContent(const std::wstring& path) {
  std::string native;
  const int descriptor = OpenToFlush(path, native);
  if (Flushed().Holds(native, descriptor)) {
    ::close(descriptor);
    return;
  }
  const int error = Flush(descriptor);
  ::close(descriptor);
  if (error != 0) {
    ThrowFlushError(path, error);
  }
  detail::ReportDurableStep(DurableStep::kFlushFile, native, std::string());
}

void FlushFileContentAhead(const std::wstring& path) {
  std::string native;
  const int descriptor = OpenToFlush(path, native);
  struct stat status;
  int error = Flush(descriptor);
  if (error == 0 && ::fstat(descriptor, &status) != 0) {
    error = errno;
  }
  ::close(descriptor);
  if (error != 0) {
    ThrowFlushError(path, error);
  }
  Flushed().Remember(native, VersionOf(status));
  detail::ReportDurableStep(DurableStep::kFlushFile, native, std::string());
}

void ForgetFlushedAhead(const std::wstring& path) { Flushed().Forget(ZEV::WideToUTF8(path)); }

}  // namespace ZEVFS
