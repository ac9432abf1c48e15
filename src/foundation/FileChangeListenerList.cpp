/*
 * Ties a listener list to one file-event thread: the constructor hands the thread the list, its
 * mutex and the change record, adding a listener starts it when needed, and the destructor stops
 * it before those members go.
 */
#include "foundation/FileChangeListenerList.h"

#include <boost/interprocess/sync/scoped_lock.hpp>
#include <boost/make_shared.hpp>

#include "foundation/Log.h"
#include "foundation/filewatch/FileEventListenerThread.h"

namespace ZEV {

typedef boost::interprocess::scoped_lock<boost::interprocess::interprocess_mutex> ScopedLock;

FileChangeListenerList::FileChangeListenerList(const std::wstring& rootPath)
    : mThread(boost::make_shared<FileEventListenerThread>(rootPath, mListeners, mListenersMutex,
                                                         mChanges)) {}

FileChangeListenerList::~FileChangeListenerList() { mThread->Stop(); }

void FileChangeListenerList::AddFileChangeListener(IFileHierarchyChangeListener* listener) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStartup, L"Add file change listener");
  if (!mThread->IsRunning()) {
    mThread->Start();
  }
  ScopedLock lock(mListenersMutex);
  mListeners.push_back(listener);
}

void FileChangeListenerList::RemoveFileChangeListener(IFileHierarchyChangeListener* listener) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kUtils, L"Remove file change listener");
  ScopedLock lock(mListenersMutex);
  // An unknown pointer matches nothing, so removing it leaves the list as it was; the listener
  // itself is not deleted.
  mListeners.remove(listener);
}

bool FileChangeListenerList::IsWatching() const { return mThread->IsWatching(); }

}  // namespace ZEV
