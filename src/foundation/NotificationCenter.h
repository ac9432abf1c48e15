#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

namespace ZEV {

// One in-process notification: a name and a dictionary of text entries.
struct Notification {
  std::wstring name;
  std::map<std::wstring, std::wstring> userInfo;
};

// The process's in-process notification centre: code that announces
// something posts a named notification, and every observer of that name
// receives it. Observers are called synchronously on the posting thread, in
// the order they were added, before Post returns; a notification without
// observers has no effect, and one with the empty name reaches nobody.
//
// Thread contract: every operation may be called on any thread, also from
// inside an observer (mMutex is never held while an observer runs).
// Observers run on the posting thread, which is often the synchronisation
// thread while the event broadcaster holds its lock: an observer must not
// block (no socket or pipe write, no lock held by the user interface) or wait
// for another thread (above all not for the main thread, which may itself be
// waiting for that lock). It hands what it needs on (the path, say) to the
// main-thread marshaller or a queue of its own and returns, never awaiting
// it. An exception that leaves an observer is logged and the next observer is
// served; the poster never sees it.
class NotificationCenter {
 public:
  typedef boost::function<void(const Notification&)> Observer;
  typedef std::uint64_t ObserverID;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The process-wide centre, made on first use.
  static NotificationCenter& Default();

  // Adds an observer of the name and returns its ID (never 0).
  ObserverID AddObserver(const std::wstring& name, Observer observer);
  // After this returns the observer is not called again, and no call of it
  // is running on another thread (a call that this thread is itself running,
  // when an observer removes itself, finishes normally). An unknown ID is
  // ignored.
  void RemoveObserver(ObserverID id);
  void Post(const Notification& notification);

 private:
  struct Entry {
    ObserverID id = 0;
    std::wstring name;
    Observer observer;
    int running = 0;       // calls under way, guarded by mMutex
    bool removed = false;  // guarded by mMutex
  };
  typedef boost::shared_ptr<Entry> EntryPtr;

  void Call(const EntryPtr& entry, const Notification& notification);

  boost::mutex mMutex;
  boost::condition_variable mCallEnded;  // signalled when a call ends
  std::vector<EntryPtr> mEntries;        // guarded by mMutex, in the order added
  ObserverID mNextID = 1;                // guarded by mMutex
};

}  // namespace ZEV
