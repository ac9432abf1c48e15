/*
 * Takes notification texts from producers and either shows them at once or holds them in a queue
 * until a flush. Immediate and Alert messages go straight through DisplayMessage; the other types
 * wait in mMessages until ShowAllMessages shows them one by one or folds them into summaries by
 * type. mWindows holds the shown notifications oldest first, and that order decides which ones
 * move when one opens or closes. DisplayMessage takes no lock, so the flush can call it while
 * holding mMutex, whereas CheckDisplaySettings locks mMutex and has to run before.
 */
#include "agent/notify/NotificationManager.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include <boost/thread/lock_guard.hpp>

#include "agent/notify/NotificationMessages.h"
#include "agent/notify/NotificationUX.h"
#include "agent/notify/NotificationWindowOnClickHandler.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"

namespace ZEV {
namespace {

// Limit for shown plus queued notifications together, not for the queue alone.
constexpr std::size_t kMostShownOneByOne = 5;

void LogCall(const wchar_t* name) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kNotifications, L"NotificationManager::" << name);
}

// Leading white space, a sign and the longest run of digits, as people write "15 seconds";
// no digits at all is 0.
int LeadingSeconds(const std::wstring& text) {
  const long value = std::wcstol(text.c_str(), nullptr, 10);
  // Where long has 64 bits, 9999999999 does not fit an int and becomes INT_MAX instead of an
  // unrelated number after narrowing. A negative setting stays negative.
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

}  // namespace

boost::shared_ptr<NotificationManager> NotificationManager::Instance() {
  // Made once even when two threads ask first at the same moment.
  static const boost::shared_ptr<NotificationManager> instance(new NotificationManager);
  return instance;
}

// Rereads the settings before each immediate message and each flush, so a changed preference
// applies without a restart. It locks mMutex itself; calling it with the mutex held would
// deadlock.
void NotificationManager::CheckDisplaySettings() {
  LogCall(L"CheckDisplaySettings");
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  boost::lock_guard<boost::mutex> lock(mMutex);
  mNotificationsEnabled = preferences->GetBoolSetting(L"Notifications", true);
  mDisplayTime = LeadingSeconds(preferences->GetStringSetting(L"NotDisplay", L"10"));
  mAlertDisplayTime = LeadingSeconds(preferences->GetStringSetting(L"AlertNotDisplay", L"30"));
}

void NotificationManager::AddMessage(
    const std::wstring& text, const boost::shared_ptr<NotificationWindowOnClickHandler>& handler,
    NotificationType type) {
  LogCall(L"AddMessage");
  MessageQueueItem item;
  item.mMessage = text;
  item.mHandlers.push_back(handler);
  item.mType = type;
  // This branch ends before the lock below, because CheckDisplaySettings takes the same mutex.
  if (type == Immediate || type == Alert) {
    CheckDisplaySettings();
    DisplayMessage(item);
    return;
  }
  boost::lock_guard<boost::mutex> lock(mMutex);
  // Equality compares texts, so a repeated notice for the same folder is queued once per flush.
  // Other types are queued even when their text repeats.
  if (type == RecentlyAddedFolder &&
      std::find(mMessages.begin(), mMessages.end(), item) != mMessages.end()) {
    return;
  }
  mMessages.push_back(std::move(item));
}

void NotificationManager::ShowAllMessages() {
  LogCall(L"ShowAllMessages");
  CheckDisplaySettings();
  {
    boost::lock_guard<boost::mutex> lock(mMutex);
    // With 3 shown and 2 queued the sum is 5 and each message gets its own window; with 3 shown
    // and 3 queued it is 6 and the queue is summarised.
    if (mWindows.size() + mMessages.size() <= kMostShownOneByOne) {
      // Producers wait for the whole flush, so the queue is emptied exactly once.
      for (const MessageQueueItem& item : mMessages) {
        DisplayMessage(item);
      }
      // The queue is emptied even when notifications are switched off and DisplayMessage showed
      // nothing, so old changes do not appear once they are switched on again.
      mMessages.clear();
      return;
    }
  }
  // The lock above has been released by now, which matters because this call takes it again.
  CompressAndDisplayMessages();
}

void NotificationManager::CompressAndDisplayMessages() {
  LogCall(L"CompressAndDisplayMessages");
  boost::lock_guard<boost::mutex> lock(mMutex);
  long addedFiles = 0, modifiedFiles = 0, deletedFiles = 0;
  long addedFolders = 0, deletedFolders = 0, recentFolders = 0;
  for (const MessageQueueItem& item : mMessages) {
    switch (item.mType) {
      case FileAdded: ++addedFiles; break;
      case FileModified: ++modifiedFiles; break;
      case FileDeleted: ++deletedFiles; break;
      case FolderAdded: ++addedFolders; break;
      case FolderDeleted: ++deletedFolders; break;
      case RecentlyAddedFolder: ++recentFolders; break;
      default: break;  // renames and moves are not summarised
    }
  }
  mMessages.clear();
  // Calls DisplayMessage directly since mMutex is held here; AddMessage with Immediate would lock
  // it a second time through CheckDisplaySettings.
  auto show = [this](const std::wstring& text,
                     boost::shared_ptr<NotificationWindowOnClickHandler> handler) {
    MessageQueueItem item;
    item.mMessage = text;
    item.mHandlers.push_back(std::move(handler));
    item.mType = Immediate;
    DisplayMessage(item);
  };
  // Each summary needs a count above zero, so an empty queue shows nothing, even with more than
  // five windows open.
  if (addedFiles > 0 || deletedFiles > 0 || modifiedFiles > 0) {
    show(FileSummaryMessage(addedFiles, deletedFiles, modifiedFiles),
         boost::shared_ptr<NotificationWindowOnClickHandler>(new OnNotificationClickOpenRootFolder));
  }
  if (addedFolders > 0 || deletedFolders > 0) {
    show(FolderSummaryMessage(addedFolders, deletedFolders),
         boost::shared_ptr<NotificationWindowOnClickHandler>(new OnNotificationClickOpenRootFolder));
  }
  if (recentFolders > 0) {
    show(RecentlyAddedFolderSummaryMessage(recentFolders),
         boost::shared_ptr<NotificationWindowOnClickHandler>(new OnNotificationClickSSRAFolderAgg));
  }
}

void NotificationManager::DisplayMessage(const MessageQueueItem& item) {
  LogCall(L"DisplayMessages");
  if (!mNotificationsEnabled) {
    return;
  }
  // Existing windows make room first; the new one is not yet in the list and so keeps its place.
  for (const boost::shared_ptr<NotificationUX>& window : mWindows) {
    window->MoveUp();
  }
  const int displayTime = item.mType == Alert ? mAlertDisplayTime : mDisplayTime;
  const boost::shared_ptr<NotificationWindowOnClickHandler> handler =
      item.mHandlers.empty() ? boost::shared_ptr<NotificationWindowOnClickHandler>()
                             : item.mHandlers.front();
  const boost::shared_ptr<NotificationUX> shown =
      NotificationUX::CreateInstance(item.mMessage, handler, shared_from_this(), displayTime);
  // Listed before it is shown, so that a close reported during showing finds it in WindowClosed.
  mWindows.push_back(shown);
  shown->ShowNotificationUX();
}

void NotificationManager::WindowClosed(const boost::weak_ptr<NotificationUX>& window) {
  LogCall(L"WindowClosed");
  const boost::shared_ptr<NotificationUX> closed = window.lock();
  const auto found = std::find(mWindows.begin(), mWindows.end(), closed);
  if (!closed || found == mWindows.end()) {
    return;
  }
  // Only windows older than the closed one were moved up for it. If the middle of three closes,
  // the oldest moves down and the newest stays.
  for (auto older = mWindows.begin(); older != found; ++older) {
    (*older)->MoveDown();
  }
  mWindows.erase(found);
}

void NotificationManager::HideAllMessages() {
  LogCall(L"HideAllMessages");
  mWindows.clear();
}

void NotificationManager::CloseAllMessages() {
  std::vector<boost::shared_ptr<NotificationUX>> shown;
  // Emptying mWindows first means that a WindowClosed call made during Dismiss finds nothing and
  // returns, rather than changing the vector this loop walks.
  shown.swap(mWindows);
  for (const boost::shared_ptr<NotificationUX>& notification : shown) {
    notification->Dismiss();
  }
}

std::vector<MessageQueueItem> NotificationManager::Queued() {
  boost::lock_guard<boost::mutex> lock(mMutex);
  return mMessages;
}

std::size_t NotificationManager::QueuedCount() {
  boost::lock_guard<boost::mutex> lock(mMutex);
  return mMessages.size();
}

}  // namespace ZEV
