/*
 * Hands each operation to the platform's watcher, which the constructor makes and this object
 * owns.
 */
#include "foundation/filewatch/FileWatcher.h"

#include "foundation/filewatch/FileWatcherImpl.h"

namespace FW {

FileWatcher::FileWatcher() : mImpl(CreatePlatformFileWatcher()) {}

// Defined here because unique_ptr needs the complete FileWatcherImpl to delete it, and the header
// only declares that class.
FileWatcher::~FileWatcher() = default;

WatchID FileWatcher::addWatch(const std::wstring& directory, FileWatchListener* listener) {
  return mImpl->addWatch(directory, listener);
}

void FileWatcher::removeWatch(const std::wstring& directory) { mImpl->removeWatch(directory); }

void FileWatcher::removeWatch(WatchID watchId) { mImpl->removeWatch(watchId); }

void FileWatcher::update() { mImpl->update(); }

void FileWatcher::stop() { mImpl->stop(); }

bool FileWatcher::isWatching() const { return mImpl->isWatching(); }

}  // namespace FW
