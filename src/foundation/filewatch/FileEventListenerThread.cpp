#include "foundation/filewatch/FileEventListenerThread.h"

#include <cstring>
#include <exception>
#include <sstream>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>
#include <boost/thread/thread_time.hpp>

#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "foundation/filewatch/FileWatcher.h"
#include "foundation/filewatch/FileWatcherListener.h"

namespace ZEV {

namespace {

typedef boost::interprocess::scoped_lock<boost::interprocess::interprocess_mutex> ScopedLock;

const wchar_t kExecuteThreadSignature[] = L"void ZEV::FileEventListenerThread::ExecuteThread()";

// What failed, precise enough that a different failure reads differently.
std::wstring Describe(const std::exception& e) {
  std::wostringstream text;
  text << UTF8ToWide(e.what());
  if (const auto* io = dynamic_cast<const LocalFileIOException*>(&e)) {
    text << L" (" << UTF8ToWide(std::strerror(static_cast<int>(io->GetError()))) << L")";
  }
  return text.str();
}

}  // namespace

void FileEventListenerThreadExecutor::operator()() const {
  AutoPool pool;
  thread->ExecuteThread();
}

FileEventListenerThread::FileEventListenerThread(
    const std::wstring& rootPath, std::list<IFileHierarchyChangeListener*>& listeners,
    boost::interprocess::interprocess_mutex& listenersMutex, WatchedChanges& changes)
    : mRootPath(rootPath),
      mListeners(listeners),
      mListenersMutex(listenersMutex),
      mChanges(changes),
      mExecutor{this} {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kFile,
               L"FileEventListenerThread::FileEventListenerThread()");
}

FileEventListenerThread::~FileEventListenerThread() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kFile,
               L"FileEventListenerThread::~FileEventListenerThread()");
  if (IsRunning()) {
    Stop();
  }
}

void FileEventListenerThread::Start() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kFile, L"FileEventListenerThread::Start()");
  ScopedLock lock(mMutex);
  if (mRunning) {
    return;
  }
  // The flag is set before the thread exists, so the thread never sees a
  // start that has not happened yet.
  mRunning = true;
  mThread = boost::thread(mExecutor);
}

void FileEventListenerThread::Stop() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kFile, L"FileEventListenerThread::Stop");
  if (!IsRunning()) {
    return;
  }
  {
    ScopedLock lock(mMutex);
    mRunning = false;
    if (mActiveWatcher != nullptr) {
      mActiveWatcher->stop();
    }
  }
  // Ends the pause; a watch that is about to start sees the cleared flag.
  mThread.interrupt();
  mThread.join();
}

bool FileEventListenerThread::IsRunning() const {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kFile, L"FileEventListenerThread::IsRunning()");
  ScopedLock lock(mMutex);
  return mRunning;
}

bool FileEventListenerThread::IsWatching() const {
  ScopedLock lock(mMutex);
  return mActiveWatcher != nullptr && mActiveWatcher->isWatching();
}

void FileEventListenerThread::ExecuteThread() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kFile, L"FileEventListenerThread::ExecuteThread()");
  for (;;) {
    try {
      if (!WatchOnce()) {
        return;
      }
    } catch (const boost::thread_interrupted&) {
      return;
    } catch (const std::exception& e) {
      WatchFailed(Describe(e));
    } catch (...) {
      WatchFailed(L"unknown exception");
    }
    if (!IsRunning()) {
      return;
    }
  }
}

void FileEventListenerThread::WatchFailed(const std::wstring& failure) {
  if (mFailure.empty()) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFile,
                 L"Unhandled exception in " << kExecuteThreadSignature << L": " << failure
                                            << L"; watching " << mRootPath
                                            << L" is retried every second");
  } else if (failure != mFailure) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFile,
                 L"Watching " << mRootPath << L" now fails with " << failure << L" after "
                              << mFailedRetries << L" retries failed with " << mFailure);
  } else {
    ++mFailedRetries;
    return;
  }
  mFailure = failure;
  mFailedRetries = 0;
}

void FileEventListenerThread::WatchStarted() {
  if (mFailure.empty()) {
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFile,
               L"Watching " << mRootPath << L" again after " << mFailedRetries
                            << L" retries failed with " << mFailure);
  mFailure.clear();
  mFailedRetries = 0;
}

bool FileEventListenerThread::WatchOnce() {
  AutoPool pool;
  FileWatcherListener listener(mListeners, mListenersMutex, mChanges, [this] { WatchStarted(); });
  FW::FileWatcher watcher;
  boost::this_thread::sleep(boost::get_system_time() + boost::posix_time::seconds(1));

  // Stop() reaches the watch through mActiveWatcher; it is set only while the
  // flag says running, and cleared before the watcher goes.
  struct Registration {
    FileEventListenerThread& owner;
    ~Registration() {
      // However the watch ended, what follows it is unseen until the next one.
      owner.mChanges.WatchEnded();
      ScopedLock lock(owner.mMutex);
      owner.mActiveWatcher = nullptr;
    }
  };
  {
    ScopedLock lock(mMutex);
    if (!mRunning) {
      return false;
    }
    mActiveWatcher = &watcher;
  }
  Registration registration{*this};

  watcher.addWatch(mRootPath, &listener);
  if (!IsRunning()) {
    return false;
  }
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFile,
               L"The watch of " << mRootPath << L" ended; watching it again");
  return true;
}

}  // namespace ZEV
