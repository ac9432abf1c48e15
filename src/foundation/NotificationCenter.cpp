#include "foundation/NotificationCenter.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "foundation/Log.h"

namespace ZEV {

namespace {

// The entries whose observer this thread is running now, innermost last, so
// that an observer that removes itself does not wait for its own call.
thread_local std::vector<const void*> tRunningHere;

int RunningHere(const void* entry) {
  return static_cast<int>(std::count(tRunningHere.begin(), tRunningHere.end(), entry));
}

}  // namespace

NotificationCenter& NotificationCenter::Default() {
  static NotificationCenter* center = new NotificationCenter();  // outlives every static
  return *center;
}

NotificationCenter::ObserverID NotificationCenter::AddObserver(const std::wstring& name,
                                                               Observer observer) {
  EntryPtr entry = boost::make_shared<Entry>();
  entry->name = name;
  entry->observer = observer;
  boost::mutex::scoped_lock lock(mMutex);
  entry->id = mNextID++;
  mEntries.push_back(entry);
  return entry->id;
}

void NotificationCenter::RemoveObserver(ObserverID id) {
  boost::mutex::scoped_lock lock(mMutex);
  auto found = std::find_if(mEntries.begin(), mEntries.end(),
                            [id](const EntryPtr& entry) { return entry->id == id; });
  if (found == mEntries.end()) {
    return;
  }
  EntryPtr entry = *found;
  mEntries.erase(found);
  entry->removed = true;
  const int own = RunningHere(entry.get());
  while (entry->running > own) {
    mCallEnded.wait(lock);
  }
}

void NotificationCenter::Post(const Notification& notification) {
  if (notification.name.empty()) {
    return;
  }
  std::vector<EntryPtr> matching;
  {
    boost::mutex::scoped_lock lock(mMutex);
    for (const EntryPtr& entry : mEntries) {
      if (entry->name == notification.name) {
        matching.push_back(entry);
      }
    }
  }
  for (const EntryPtr& entry : matching) {
    Call(entry, notification);
  }
}

void NotificationCenter::Call(const EntryPtr& entry, const Notification& notification) {
  {
    boost::mutex::scoped_lock lock(mMutex);
    if (entry->removed) {
      return;  // removed by an earlier observer of this same post
    }
    ++entry->running;
  }
  tRunningHere.push_back(entry.get());
  try {
    entry->observer(notification);
  } catch (const std::exception& error) {
    ZEVLOG_WRITE(
        ZEVLOG::kError, ZEVLOG::kApplication,
        L"Observer of the notification \"" << notification.name << L"\" failed: " << error.what());
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kApplication,
                 L"Observer of the notification \"" << notification.name
                                                    << L"\" failed with an unknown exception");
  }
  tRunningHere.pop_back();
  boost::mutex::scoped_lock lock(mMutex);
  --entry->running;
  mCallEnded.notify_all();
}

}  // namespace ZEV
