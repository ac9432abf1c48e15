#include "foundation/FileSystemFlush.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <mutex>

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

void FlushFileContent(const std::wstring& path) {
  const std::string native = ZEV::WideToUTF8(path);
  int error = EINVAL;  // a NUL would cut the path short
  if (path.find(L'\0') == std::wstring::npos) {
    int descriptor;
    do {
      descriptor = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    error = descriptor < 0 ? errno : 0;
    if (descriptor >= 0) {
      int result;
      do {
        result = ::fsync(descriptor);
      } while (result != 0 && errno == EINTR);
      error = result != 0 ? errno : 0;
      ::close(descriptor);
    }
  }
  if (error != 0) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"Could not flush the file " << path << L", error " << error);
    ThrowFileIOError(error);
  }
  detail::ReportDurableStep(DurableStep::kFlushFile, native, std::string());
}

void WriteBackFileContent(const std::wstring& path) {
  if (path.find(L'\0') != std::wstring::npos) {
    return;
  }
  const std::string native = ZEV::WideToUTF8(path);
  int descriptor;
  do {
    descriptor = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
                 L"Could not open " << path << L" to write it back, error " << errno);
    return;
  }
  int result;
  do {
    result = ::sync_file_range(descriptor, 0, 0,
                               SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                   SYNC_FILE_RANGE_WAIT_AFTER);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
                 L"Could not write back " << path << L", error " << errno);
  }
  ::close(descriptor);
}

}  // namespace ZEVFS
