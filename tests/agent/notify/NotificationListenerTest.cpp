// What the server changes in the workspace becomes queued notifications, shown when a pass
// ends: a real workspace and event broadcaster, events raised on a thread of their own.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/notify/NotificationManager.h"
#include "agent/notify/NotificationMessages.h"
#include "agent/notify/NotificationSynchronizationStatusListener.h"
#include "agent/notify/NotificationUX.h"
#include "agent/notify/NotificationWindowOnClickHandler.h"
#include "agent/syncstate/TrayFixture.h"

namespace {

using ZEV::kLocalToRemote;
using ZEV::kRemoteToLocal;
using ZEVTest::N;
using ZEVTest::W;

// The parts of a queue item the tests compare. Handlers are held by pointer, so the action is kept
// in its serialised form, where two handlers with the same target are equal.
struct Queued {
  std::wstring text;
  std::wstring action;
  int type;
  bool operator==(const Queued& o) const {
    return text == o.text && action == o.action && type == o.type;
  }
};

// Lets gtest print readable values when two lists differ; the wide strings are narrowed because
// the stream takes only char.
std::ostream& operator<<(std::ostream& out, const Queued& q) {
  return out << ZEVTest::N(q.text) << " / " << ZEVTest::N(q.action) << " / " << q.type;
}

class NotificationListenerTest : public ZEVTest::TrayFixture {
 protected:
  // Settings are written before the listener is attached, so the first event already meets them.
  // With 600 seconds of display time no window closes by itself during a test, and the last call
  // removes what an earlier test left in the shared manager.
  NotificationListenerTest()
      : manager_(ZEV::NotificationManager::Instance()),
        listener_(boost::make_shared<ZEV::NotificationSynchronizationStatusListener>()) {
    ZEVTest::TestApplication();
    ZEV::IPreferences::Instance()->SetSetting(L"Notifications", true);
    ZEV::IPreferences::Instance()->SetSetting(L"NotDisplay", std::wstring(L"600"));
    broadcaster_.AddStatusListener(listener_);
    manager_->CloseAllMessages();
  }
  // The listener goes first, so no event can queue another message while the manager is being
  // cleared. The broadcaster belongs to the base fixture and is still alive here.
  ~NotificationListenerTest() override {
    broadcaster_.RemoveStatusListener(listener_);
    manager_->CloseAllMessages();
    ZEV::NotificationUX::ShutdownNotificationUX();
  }

  // Copies the queue in order and then empties it, so a second call returns only what was queued
  // since. Each item needs at least one handler, since at(0) throws on an empty list.
  std::vector<Queued> TakeQueued() {
    std::vector<Queued> queued;
    for (const ZEV::MessageQueueItem& item : manager_->Queued()) {
      queued.push_back(Queued{item.mMessage, item.mHandlers.at(0)->serialize(), item.mType});
    }
    // Switched off just for the flush: ShowAllMessages() then drops the queue without opening
    // windows. It has to be on again afterwards for the rest of the test.
    ZEV::IPreferences::Instance()->SetSetting(L"Notifications", false);
    manager_->ShowAllMessages();  // empties the queue, shows nothing
    ZEV::IPreferences::Instance()->SetSetting(L"Notifications", true);
    return queued;
  }

  // The server's view of a folder of the pass, changed in place.
  void ServerSide(const std::string& relative, bool shared, const std::wstring& parentID = L"") {
    // One round for the current and one for the last folder of the checkpoint, so both hold the
    // same type and parent whichever of them is read.
    for (const bool last : {false, true}) {
      ZEV::FolderCheckpoint& remote = Folder(relative)->RemoteCheckpoint;
      const ZEV::FolderInformation* current = last ? remote.GetLastFolder() : remote.GetCurrentFolder();
      // The getters give a const pointer, so the change is made on a copy and set back. A record
      // that is still missing starts from ServerFolder().
      ZEV::FolderInformation changed = current ? *current : ServerFolder(relative);
      changed.SetFolderType(shared ? ZEV::FolderInformation::Shared : ZEV::FolderInformation::Private);
      // An empty id means "leave the parent as it is", which is how Team/Sub stays below Team.
      if (!parentID.empty()) {
        changed.SetParentFolderID(parentID);
      }
      if (last) {
        remote.SetLastFolder(&changed);
      } else {
        remote.SetCurrentFolder(&changed);
      }
    }
  }

  // A download as the engine completes it: the record then holds the file on disk.
  void Downloaded(const std::string& relative, const std::string& content) {
    const ZEVTest::FilePtr file = File(relative);
    // Must be read before the record is filled in below, since from then on the file counts as
    // existing. Both events get this same value.
    const bool isNew = !file->Local.FileExists();
    broadcaster_.BeforeDownloadFile(Folder(Parent(relative)), file, isNew);
    WriteFile(relative, content);
    MarkFileSynced(relative, L"sv2");
    // Read back only after the content is written, so the record describes the finished file by
    // the time AfterDownloadFile is raised.
    const ZEV::FileInformation onDisk = LocalFile(relative);
    file->Local.SetCurrentFile(&onDisk);
    broadcaster_.AfterDownloadFile(Folder(Parent(relative)), file, isNew);
  }

  boost::shared_ptr<ZEV::NotificationManager> manager_;
  boost::shared_ptr<ZEV::NotificationSynchronizationStatusListener> listener_;
};

TEST_F(NotificationListenerTest, DownloadsAreAnnouncedUploadsAreNot) {
  WriteFile("mine.txt", "local");
  MakeFolder("Team");
  MarkFolderSynced("Team");
  AddServerOnlyFile("theirs.txt", 5);
  AddServerOnlyFile("Team/shared.txt", 5);
  Analyse();
  // Done after Analyse(), on the folder records of the pass that the events below hand to the
  // listener. It makes the download in Team count as one in a shared folder.
  ServerSide("Team", true);
  OnSyncThread([&](ZEV::SynchronizationEventBroadcaster&) {
    Upload("mine.txt", true);
    Downloaded("theirs.txt", "12345");
    Downloaded("Team/shared.txt", "12345");
  });
  const std::string root = N(Folder("")->GetFolderName());
  // Three transfers give two items, in download order, with nothing for mine.txt. A file at the
  // top is announced with the root folder's name, one in Team with "Team" and the shared flag.
  EXPECT_EQ((std::vector<Queued>{
                {ZEV::FileAddedMessage(L"theirs.txt", W(root), false),
                 L"NotificationClickOpenFile:" + W(Abs("theirs.txt")), ZEV::FileAdded},
                {ZEV::FileAddedMessage(L"shared.txt", L"Team", true),
                 L"NotificationClickOpenFile:" + W(Abs("Team/shared.txt")), ZEV::FileAdded}}),
            TakeQueued());
}

TEST_F(NotificationListenerTest, ServerChangesToFoldersAndFiles) {
  MakeFolder("Team");
  MakeFolder("Team/Sub");
  MakeFolder("Plain");
  WriteFile("Plain/a.txt", "a");
  for (const char* folder : {"Team", "Team/Sub", "Plain"}) {
    MarkFolderSynced(folder);
  }
  MarkFileSynced("Plain/a.txt");
  Analyse();
  ServerSide("Team", true, L"0");
  ServerSide("Team/Sub", true);
  ServerSide("Plain", false, L"0");  // at the top of the workspace on the server
  // The events are raised by hand and nothing on disk moves, so Plain keeps its path through both
  // moves. Folder deletions are raised before the deletion, the file's after it.
  OnSyncThread([&](ZEV::SynchronizationEventBroadcaster& b) {
    b.BeforeDeleteFolder(Folder("Team/Sub"), kRemoteToLocal);
    b.BeforeDeleteFolder(Folder("Team"), kRemoteToLocal);
    b.BeforeDeleteFolder(Folder("Plain"), kLocalToRemote);  // the user's own: nothing
    b.AfterDeleteFile(Folder("Plain"), File("Plain/a.txt"), kRemoteToLocal);
    b.AfterMoveFolder(Folder(""), Folder("Plain"), kRemoteToLocal);
    b.AfterMoveFolder(Folder("Team"), Folder("Plain"), kRemoteToLocal);
  });
  // Six events give five items. A deletion's click opens the folder that contained the item, so
  // Sub leads to Team and Team, being at the top, to the root folder. A move's click opens the
  // moved folder itself, and its text names the new parent: Tarnwick for the top, then the shared
  // Team.
  EXPECT_EQ((std::vector<Queued>{
                {ZEV::FolderDeletedMessage(L"Sub", L"Team", false, true),
                 L"NotificationClickOpenFolder:" + W(Abs("Team")), ZEV::FolderDeleted},
                {L"The shared folder <b class=\"highlighted\">Team</b> was deleted in Tarnwick",
                 L"NotificationClickOpenRootFolder:", ZEV::FolderDeleted},
                {ZEV::FileDeletedMessage(L"a.txt", L"Plain", false),
                 L"NotificationClickOpenFolder:" + W(Abs("Plain")), ZEV::FileDeleted},
                {L"Folder <b class=\"highlighted\">Plain</b> was moved to Tarnwick",
                 L"NotificationClickOpenFolder:" + W(Abs("Plain")), ZEV::FolderMoved},
                {ZEV::FolderMovedMessage(L"Plain", L"Team", true, true),
                 L"NotificationClickOpenFolder:" + W(Abs("Plain")), ZEV::FolderMoved}}),
            TakeQueued());
}

TEST_F(NotificationListenerTest, ALostConnectionKeepsTheMessagesForTheNextPass) {
  AddServerOnlyFile("late.txt", 4);
  Analyse();
  OnSyncThread([&](ZEV::SynchronizationEventBroadcaster& b) {
    Downloaded("late.txt", "1234");
    b.OnInternetConnectionFailure();
  });
  // Gives anything the failure might have posted to the main loop its chance to run. Only then
  // does the empty list show that the message was held back and not merely late.
  loop_->RunPending();
  EXPECT_TRUE(manager_->Shown().empty());
  EXPECT_EQ(1u, manager_->QueuedCount());

  // A later pass without any change of its own is enough to bring out the message kept from the
  // failed one.
  OnSyncThread([&](ZEV::SynchronizationEventBroadcaster& b) { b.OnSynchronizationComplete(); });
  EXPECT_TRUE(manager_->Shown().empty());  // shown on the main thread, not in the event
  // Windows may be created only on the main thread, while the event came from the sync thread. The
  // posted work runs here, which moves the message from the queue to the screen.
  loop_->RunPending();
  ASSERT_EQ(1u, manager_->Shown().size());
  EXPECT_EQ(ZEV::FileAddedMessage(L"late.txt", Folder("")->GetFolderName(), false),
            manager_->Shown()[0]->Text());
  EXPECT_EQ(0u, manager_->QueuedCount());
}

}  // namespace
