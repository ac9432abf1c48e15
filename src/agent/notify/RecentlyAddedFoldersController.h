#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "agent/notify/NotificationWindowOnClickHandler.h"
#include "localdb/records/FolderInformation.h"

namespace ZEV {

// Keeps the folders recently added to the workspace and reminds the user of each: once when
// it is added, then every "RAFRedisplayTime" minutes (default 60, at least 1) on a thread of
// its own. The list is not stored: it is empty at every launch.
//
// Thread contract: any thread. The flag lock guards the running flag and the list and is
// never held across a notification or a wait; the reminder thread works on a copy.
class RecentlyAddedFoldersController {
 public:
  static boost::shared_ptr<RecentlyAddedFoldersController> Instance();

  // minute: how long one minute of "RAFRedisplayTime" lasts (shorter in tests).
  explicit RecentlyAddedFoldersController(
      std::chrono::milliseconds minute = std::chrono::minutes(1));
  ~RecentlyAddedFoldersController();
  RecentlyAddedFoldersController(const RecentlyAddedFoldersController&) = delete;
  RecentlyAddedFoldersController& operator=(const RecentlyAddedFoldersController&) = delete;

  void Start();
  // Wakes the thread at once and waits for it to end.
  void Stop();
  bool IsRunning();

  void AddFolder(const FolderInformation& folder);
  // Every listed folder with the same name and the same ID.
  void RemoveFolder(const FolderInformation& folder);
  void RemoveAllFolders();
  std::vector<FolderInformation> GetFolders();
  std::size_t GetFolderCount();

  void DisplayNotification(const FolderInformation& folder);

  // The wait between reminders: the leading number of "RAFRedisplayTime", at least one
  // minute (no digits, zero or less would remind without pause).
  static long RedisplayMinutes();

 private:
  void ExecuteThread();

  const std::chrono::milliseconds mMinute;
  std::vector<FolderInformation> mFolders;
  bool mRunning = false;
  boost::mutex mFlagLock;
  boost::thread mThread;
  boost::mutex mWaitLock;
  boost::condition_variable mWake;
};

// The reminder's click action. It cannot be rebuilt from its text (a desktop notification
// clicked after a restart does nothing).
class OnNotificationClickSSRAFolder : public NotificationWindowOnClickHandler {
 public:
  explicit OnNotificationClickSSRAFolder(const FolderInformation& folder) : mFolder(folder) {}
  void NotificationWindowOnClick() override {}
  std::wstring name() const override { return L"NotificationClickSSRAFolder"; }

 private:
  FolderInformation mFolder;
};

}  // namespace ZEV
