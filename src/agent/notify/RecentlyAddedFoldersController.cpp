/*
 * Shows a notification for a folder as soon as it is added, and again for the whole list on each
 * round of a background thread. Start launches that thread; Stop clears the running flag, wakes
 * the thread and joins it. mFlagLock guards the list and the flag, while mWaitLock serves only the
 * wait. The wait tests the flag with mWaitLock held and so takes mFlagLock inside it: code that
 * holds mFlagLock must not take mWaitLock.
 */
#include "agent/notify/RecentlyAddedFoldersController.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include <boost/thread/lock_guard.hpp>

#include "agent/notify/NotificationManager.h"
#include "agent/notify/NotificationMessages.h"
#include "foundation/AutoPool.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"

namespace ZEV {

boost::shared_ptr<RecentlyAddedFoldersController> RecentlyAddedFoldersController::Instance() {
  static const boost::shared_ptr<RecentlyAddedFoldersController> instance(
      new RecentlyAddedFoldersController);
  return instance;
}

RecentlyAddedFoldersController::RecentlyAddedFoldersController(std::chrono::milliseconds minute)
    : mMinute(minute) {}

RecentlyAddedFoldersController::~RecentlyAddedFoldersController() { Stop(); }

void RecentlyAddedFoldersController::Start() {
  boost::lock_guard<boost::mutex> lock(mFlagLock);
  if (mRunning) {
    return;
  }
  if (mThread.joinable()) {
    mThread.join();
  }
  mRunning = true;
  mThread = boost::thread([this] {
    AutoPool pool;
    ExecuteThread();
  });
}

void RecentlyAddedFoldersController::Stop() {
  {
    boost::lock_guard<boost::mutex> lock(mFlagLock);
    if (!mRunning) {
      return;
    }
    mRunning = false;
  }
  {
    // Taken so that a thread between its test of the flag and its wait is waiting by now.
    boost::lock_guard<boost::mutex> lock(mWaitLock);
    mWake.notify_all();
  }
  // mFlagLock is free by now. The thread needs it in IsRunning to see that it should end, so a
  // join under that lock would hang.
  if (mThread.joinable()) {
    mThread.join();
  }
}

bool RecentlyAddedFoldersController::IsRunning() {
  boost::lock_guard<boost::mutex> lock(mFlagLock);
  return mRunning;
}

// Duplicates are kept: a folder added twice is listed and announced twice, and one RemoveFolder
// drops both entries.
void RecentlyAddedFoldersController::AddFolder(const FolderInformation& folder) {
  {
    boost::lock_guard<boost::mutex> lock(mFlagLock);
    mFolders.push_back(folder);
  }
  DisplayNotification(folder);
}

void RecentlyAddedFoldersController::RemoveFolder(const FolderInformation& folder) {
  boost::lock_guard<boost::mutex> lock(mFlagLock);
  mFolders.erase(std::remove_if(mFolders.begin(), mFolders.end(),
                                [&folder](const FolderInformation& listed) {
                                  return listed.GetFolderName() == folder.GetFolderName() &&
                                         listed.GetFolderID() == folder.GetFolderID();
                                }),
                 mFolders.end());
}

void RecentlyAddedFoldersController::RemoveAllFolders() {
  boost::lock_guard<boost::mutex> lock(mFlagLock);
  mFolders.clear();
}

std::vector<FolderInformation> RecentlyAddedFoldersController::GetFolders() {
  boost::lock_guard<boost::mutex> lock(mFlagLock);
  return mFolders;
}

std::size_t RecentlyAddedFoldersController::GetFolderCount() {
  boost::lock_guard<boost::mutex> lock(mFlagLock);
  return mFolders.size();
}

void RecentlyAddedFoldersController::DisplayNotification(const FolderInformation& folder) {
  NotificationManager::Instance()->AddMessage(
      RecentlyAddedFolderMessage(folder.GetFolderName()),
      boost::shared_ptr<NotificationWindowOnClickHandler>(new OnNotificationClickSSRAFolder(folder)),
      RecentlyAddedFolder);
}

long RecentlyAddedFoldersController::RedisplayMinutes() {
  const std::wstring text = IPreferences::Instance()->GetStringSetting(L"RAFRedisplayTime", L"60");
  // wcstol stops at the first character that is no digit, so "90 min" gives 90 and "abc" gives 0.
  const long minutes = std::wcstol(text.c_str(), nullptr, 10);
  if (minutes < 1) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kNotifications,
                 L"RAFRedisplayTime \"" << text << L"\" is below one minute: waiting one minute");
    return 1;
  }
  // The cap keeps minutes times 60000 milliseconds within a long: where long has 32 bits,
  // 2147483647 / 60000 allows 35791 minutes.
  return std::min(minutes, LONG_MAX / 60000);
}

void RecentlyAddedFoldersController::ExecuteThread() {
  while (IsRunning()) {
    // The first round comes straight after Start, without a wait. A folder removed during a round
    // may still be shown, since the loop runs over a copy.
    for (const FolderInformation& folder : GetFolders()) {
      DisplayNotification(folder);
    }
    // The setting is asked for again on each round, so a change counts from the next wait on. The
    // default gives 60 * 60000 = 3600000 milliseconds.
    const boost::chrono::steady_clock::time_point next =
        boost::chrono::steady_clock::now() +
        boost::chrono::milliseconds(mMinute.count() * RedisplayMinutes());
    boost::unique_lock<boost::mutex> lock(mWaitLock);
    // The condition is tested before the first sleep and after each wake-up, so a Stop that came
    // earlier ends the wait at once and a spurious wake-up does not shorten it.
    mWake.wait_until(lock, next, [this] { return !IsRunning(); });
  }
}

}  // namespace ZEV
