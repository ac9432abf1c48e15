// ctest-label: component
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "events/StatusCacheFixture.h"
#include "foundation/ICrossThreadMarshaller.h"
#include "foundation/IMainLoop.h"
#include "foundation/Log.h"
#include "platform/mainloop/PlainMainLoop.h"
#include "support/LogLines.h"

namespace {

using ZEVTest::Posted;
using StatusCacheTest = ZEVTest::StatusCacheFixture;

const std::string kUnsynced = "ZEVFileUnsynced";
const std::string kSyncing = "ZEVFileSyncronizing";
const std::string kSynced = "ZEVFileSynced";
const std::string kLocalOnly = "ZEVLocalOnlyUnsynced";

// Two new files deep in a synchronised tree and one at the top: each is
// counted for itself and for every ancestor folder, never for the root.
TEST_F(StatusCacheTest, CountsPropagateToAncestorsButNotTheRoot) {
  MakeFolder("Docs");
  MakeFolder("Docs/Sub");
  MarkFolderSynced("Docs");
  MarkFolderSynced("Docs/Sub");
  WriteFile("Docs/Sub/one.txt", "one");
  WriteFile("Docs/Sub/two.txt", "two");
  WriteFile("top.txt", "top");
  RunAnalysis();

  EXPECT_EQ(ZEVOutOfSync, State("Docs/Sub/one.txt"));
  EXPECT_EQ(ZEVOutOfSync, State("Docs/Sub"));
  EXPECT_EQ(ZEVOutOfSync, State("Docs"));
  EXPECT_EQ(ZEVOutOfSync, State("top.txt"));
  EXPECT_EQ(ZEVSynchronized, State(""));

  // While one file is under way its folders show the transfer; once it is
  // done they still count the other file.
  broadcaster_.BeforeUploadFile(Folder("Docs/Sub"), File("Docs/Sub/one.txt"), true);
  EXPECT_EQ(ZEVSynchronizing, State("Docs/Sub/one.txt"));
  EXPECT_EQ(ZEVSynchronizing, State("Docs/Sub"));
  EXPECT_EQ(ZEVSynchronizing, State("Docs"));
  EXPECT_EQ(ZEVSynchronized, State(""));
  MarkFileSynced("Docs/Sub/one.txt");
  broadcaster_.AfterUploadFile(Folder("Docs/Sub"), File("Docs/Sub/one.txt"), true);
  EXPECT_EQ(ZEVSynchronized, State("Docs/Sub/one.txt"));
  EXPECT_EQ(ZEVOutOfSync, State("Docs/Sub"));
  EXPECT_EQ(ZEVOutOfSync, State("Docs"));

  Upload("Docs/Sub/two.txt", true);
  Upload("top.txt", true);
  for (const char* path : {"Docs/Sub/two.txt", "Docs/Sub", "Docs", "top.txt", ""}) {
    EXPECT_EQ(ZEVSynchronized, State(path)) << path;
  }
  for (const std::string& posted : recorder_.Take()) {
    EXPECT_EQ(std::string::npos, posted.find("FilePath=\n")) << posted;
    EXPECT_NE(Posted(kSynced, ""), posted);
    EXPECT_NE(Posted(kUnsynced, ""), posted);
    EXPECT_NE(Posted(kSyncing, ""), posted);
  }
}

TEST_F(StatusCacheTest, OneUploadGivesExactlyTwoNotifications) {
  MakeFolder("Docs");
  MarkFolderSynced("Docs");
  WriteFile("Docs/a.txt", "content");
  RunAnalysis();
  EXPECT_EQ((std::vector<std::string>{Posted(kUnsynced, "Docs/a.txt"), Posted(kUnsynced, "Docs")}),
            recorder_.Take());

  Upload("Docs/a.txt", true);

  // One when the transfer starts and one when it ended, for the file and
  // likewise for its folder.
  EXPECT_EQ((std::vector<std::string>{Posted(kSyncing, "Docs/a.txt"), Posted(kSyncing, "Docs"),
                                      Posted(kSynced, "Docs/a.txt"), Posted(kSynced, "Docs")}),
            recorder_.Take());
}

// Each row runs in a folder of its own; the notifications are those of the
// transfer alone (the analysis before it is not shown).
TEST_F(StatusCacheTest, NotificationsOfTransfers) {
  struct Row {
    const char* folder;
    enum { kUploadNew, kUploadModified, kDownloadNew, kDownloadModified } kind;
    bool succeed;
    std::vector<std::string> states;  // each followed by the file, then the folder
  };
  const Row rows[] = {
      {"up-ok", Row::kUploadNew, true, {kSyncing, kSynced}},
      {"up-fail", Row::kUploadNew, false, {kSyncing, kUnsynced}},
      {"up-mod", Row::kUploadModified, true, {kSyncing, kSynced}},
      // A new file appears only once it is in place.
      {"down-ok", Row::kDownloadNew, true, {kSynced}},
      {"down-fail", Row::kDownloadNew, false, {}},
      {"down-mod", Row::kDownloadModified, true, {kSyncing, kSynced}},
      {"down-mod-fail", Row::kDownloadModified, false, {kSyncing, kUnsynced}},
  };
  for (const Row& row : rows) {
    const std::string folder = row.folder;
    const std::string file = folder + "/f.txt";
    MakeFolder(folder);
    MarkFolderSynced(folder);
    switch (row.kind) {
      case Row::kUploadNew:
        WriteFile(file, "new");
        break;
      case Row::kUploadModified:
        WriteFile(file, "old");
        MarkFileSynced(file);
        WriteFile(file, "changed locally");
        break;
      case Row::kDownloadNew:
        AddServerOnlyFile(file, 10);
        break;
      case Row::kDownloadModified:
        WriteFile(file, "old");
        MarkFileSynced(file);
        ChangeOnServer(file);
        break;
    }
  }
  RunAnalysis();
  for (const Row& row : rows) {
    const std::string file = std::string(row.folder) + "/f.txt";
    EXPECT_EQ(ZEVOutOfSync, State(file)) << file;
    EXPECT_EQ(ZEVOutOfSync, State(row.folder)) << row.folder;
  }
  for (const Row& row : rows) {
    const std::string folder = row.folder;
    const std::string file = folder + "/f.txt";
    recorder_.Take();
    if (row.kind == Row::kUploadNew || row.kind == Row::kUploadModified) {
      Upload(file, row.succeed);
    } else {
      Download(file, "from the server", row.succeed);
    }
    std::vector<std::string> expected;
    for (const std::string& state : row.states) {
      expected.push_back(Posted(state, file));
      expected.push_back(Posted(state, folder));
    }
    EXPECT_EQ(expected, recorder_.Take()) << folder;
  }
}

// A path that was never synchronised (a folder without a record in sync.db,
// nothing on disk) answers 4 and announces nothing, whichever way it is asked.
TEST_F(StatusCacheTest, NeverSynchronisedPostsNothing) {
  MakeFolder("Shared");
  MarkFolderSynced("Shared");
  MakeFolder("Photos");
  MarkFolderSynced("Photos");
  AddServerOnlyFile("Photos/gone.jpg", 10);
  ZEVTest::FolderPtr root = RunAnalysis();
  recorder_.Take();

  MakeFolder("Fresh");  // after the pass: the cache has not counted it
  EXPECT_EQ(ZEVNeverSynced, State("Fresh"));
  EXPECT_EQ(ZEVNeverSynced, State("Gone/nothing.txt"));
  cache_->notify(L"Fresh");
  cache_->notify(L"Gone/nothing.txt");
  EXPECT_TRUE(recorder_.Take().empty());

  // A download whose file is gone again when it ends: the file's state is
  // worked out as 4 and not announced; its folder is.
  broadcaster_.BeforeDownloadFile(Folder("Photos"), File("Photos/gone.jpg"), true);
  broadcaster_.AfterDownloadFile(Folder("Photos"), File("Photos/gone.jpg"), true);
  EXPECT_EQ((std::vector<std::string>{Posted(kSynced, "Photos")}), recorder_.Take());
  EXPECT_EQ(ZEVNeverSynced, State("Photos/gone.jpg"));

  // A change of folder type during analysis announces the folder even when
  // no count changes.
  root = Analyse();
  ZEVTest::FolderPtr shared = Folder("Shared");
  ZEV::FolderInformation last = *shared->RemoteCheckpoint.GetLastFolder();
  last.SetFolderType(ZEV::FolderInformation::Private);
  ZEV::FolderInformation current = last;
  current.SetFolderType(ZEV::FolderInformation::Shared);
  shared->RemoteCheckpoint.SetLastFolder(&last);
  shared->RemoteCheckpoint.SetCurrentFolder(&current);
  RaiseAnalysis(broadcaster_, root);
  EXPECT_EQ((std::vector<std::string>{Posted(kUnsynced, "Fresh"), Posted(kSynced, "Shared")}),
            recorder_.Take());
}

// States worked out afresh, without any pass.
TEST_F(StatusCacheTest, StatesWorkedOutFromTheLocalViewAndSyncDatabase) {
  MakeFolder("Docs");
  MarkFolderSynced("Docs");
  MakeFolder("Docs/Sub");
  MarkFolderSynced("Docs/Sub");
  WriteFile("Docs/Sub/synced.txt", "same");
  MarkFileSynced("Docs/Sub/synced.txt");
  WriteFile("Docs/Sub/empty.txt", "");
  MakeFolder("Local");
  // Local content is kept under a tagged name of its own.
  const std::string local = ZEVTest::N(
      context_->Hierarchy().SetFolderLocalContent(LocalFolder("Local"), true).GetFolderName());

  EXPECT_EQ(ZEVSynchronized, State("Docs"));
  EXPECT_EQ(ZEVSynchronized, State("Docs/Sub/synced.txt"));
  EXPECT_EQ(ZEVLocalContentOnly, State(local));
  // An empty new file waits to be synchronised but is not counted upwards.
  EXPECT_EQ(ZEVOutOfSync, State("Docs/Sub/empty.txt"));
  EXPECT_EQ(ZEVSynchronized, State("Docs/Sub"));
  EXPECT_TRUE(recorder_.Take().empty());

  // A new non-empty file is counted for itself and its folders, announced,
  // and answered from the cache afterwards (even once it is gone).
  WriteFile("Docs/Sub/new.txt", "new");
  EXPECT_EQ(ZEVOutOfSync, State("Docs/Sub/new.txt"));
  EXPECT_EQ((std::vector<std::string>{Posted(kUnsynced, "Docs/Sub/new.txt"),
                                      Posted(kUnsynced, "Docs/Sub"), Posted(kUnsynced, "Docs")}),
            recorder_.Take());
  EXPECT_EQ(ZEVOutOfSync, State("Docs/Sub"));
  EXPECT_EQ(ZEVOutOfSync, State("Docs"));
  ASSERT_EQ(0, ::unlink(Abs("Docs/Sub/new.txt").c_str()));
  EXPECT_EQ(ZEVOutOfSync, State("Docs/Sub/new.txt"));
  EXPECT_EQ(ZEVSynchronized, State(""));
  EXPECT_TRUE(recorder_.Take().empty());
}

// The live cache after a pass with transfers, and a new cache built by the
// next pass's analysis of the same workspace, answer alike for every path.
TEST_F(StatusCacheTest, RebuiltCacheAnswersLikeTheLiveOne) {
  MakeFolder("Docs");
  MarkFolderSynced("Docs");
  MakeFolder("Docs/Sub");
  MarkFolderSynced("Docs/Sub");
  MakeFolder("Photos");
  MarkFolderSynced("Photos");
  MakeFolder("Fresh");
  WriteFile("Docs/a.txt", "synced");
  MarkFileSynced("Docs/a.txt");
  WriteFile("Docs/new.txt", "uploaded in the pass");
  WriteFile("Docs/Sub/deep.txt", "upload fails");
  WriteFile("Docs/empty.txt", "");
  WriteFile("Photos/p.jpg", "synced");
  MarkFileSynced("Photos/p.jpg");
  WriteFile("Photos/changed.jpg", "old");
  MarkFileSynced("Photos/changed.jpg");
  ChangeOnServer("Photos/changed.jpg");
  AddServerOnlyFile("Photos/remote.jpg", 12);
  AddServerOnlyFile("Photos/late.jpg", 12);

  RunAnalysis();
  Upload("Docs/new.txt", true);
  Upload("Docs/Sub/deep.txt", false);
  Download("Photos/remote.jpg", "from the server", true);
  Download("Photos/changed.jpg", "newer", false);
  broadcaster_.OnSynchronizationComplete();

  ZEV::SynchronizationEventBroadcaster nextPass;
  nextPass.Initialize(context_);
  auto rebuilt = boost::make_shared<ZEV::ShellSynchronizationStatusListener>();
  nextPass.AddStatusListener(rebuilt);
  RaiseAnalysis(nextPass, Analyse());

  const char* const paths[] = {
      "Docs/a.txt",
      "Docs/new.txt",
      "Docs/Sub/deep.txt",
      "Docs/empty.txt",
      "Photos/p.jpg",
      "Photos/remote.jpg",
      "Photos/changed.jpg",
      "Docs/Sub",
      "Docs",
      "Photos",
      "Fresh",
      "Gone.txt",
      "",
  };
  std::map<std::string, int> live;
  std::map<std::string, int> again;
  for (const char* path : paths) {
    live[path] = State(path);
    again[path] = rebuilt->GetSyncState(ZEVTest::W(path));
  }
  EXPECT_EQ(live, again);
  // And the answers are the expected ones, not merely equal.
  EXPECT_EQ(ZEVOutOfSync, live["Docs/Sub/deep.txt"]);
  EXPECT_EQ(ZEVOutOfSync, live["Docs/Sub"]);
  EXPECT_EQ(ZEVOutOfSync, live["Docs"]);
  EXPECT_EQ(ZEVSynchronized, live["Docs/new.txt"]);
  EXPECT_EQ(ZEVSynchronized, live["Photos/remote.jpg"]);
  EXPECT_EQ(ZEVOutOfSync, live["Photos/changed.jpg"]);
  EXPECT_EQ(ZEVOutOfSync, live["Photos"]);
  EXPECT_EQ(ZEVOutOfSync, live["Fresh"]);  // a new folder waits to be created
  EXPECT_EQ(ZEVSynchronized, live[""]);
  // Each cache works through a context of its own.
  EXPECT_EQ(2, context_->contextsMade);
}

// Local content is announced once, never counted upwards, and a file that a
// read-only folder keeps local enters the cache as local content.
TEST_F(StatusCacheTest, LocalContent) {
  MakeFolder("Docs");
  MarkFolderSynced("Docs");
  WriteFile("Docs/kept.txt", "local");
  RunAnalysis();
  recorder_.Take();

  broadcaster_.AfterSetLocalContentFile(Folder("Docs"), File("Docs/kept.txt"));
  broadcaster_.AfterSetLocalContentFile(Folder("Docs"), File("Docs/kept.txt"));
  EXPECT_EQ((std::vector<std::string>{Posted(kLocalOnly, "Docs/kept.txt")}), recorder_.Take());
  EXPECT_EQ(ZEVLocalContentOnly, State("Docs/kept.txt"));

  MakeFolder("ReadOnly");
  MarkFolderSynced("ReadOnly");
  WriteFile("ReadOnly/mine.txt", "local");
  ZEVTest::FolderPtr root = Analyse();
  ZEV::FolderInformation server = *Folder("ReadOnly")->RemoteCheckpoint.GetCurrentFolder();
  server.SetReadOnly(true);
  Folder("ReadOnly")->RemoteCheckpoint.SetCurrentFolder(&server);
  RaiseAnalysis(broadcaster_, root);
  EXPECT_EQ(ZEVLocalContentOnly, State("ReadOnly/mine.txt"));
  EXPECT_EQ(ZEVSynchronized, State("ReadOnly"));
}

// An empty file is never counted upwards: it gets no entry in the build, and
// its transfer events move its own record only.
TEST_F(StatusCacheTest, EmptyFileMovesOnlyItsOwnRecord) {
  MakeFolder("Docs");
  MarkFolderSynced("Docs");
  WriteFile("Docs/empty.txt", "");
  RunAnalysis();
  EXPECT_TRUE(recorder_.Take().empty());

  broadcaster_.BeforeUploadFile(Folder("Docs"), File("Docs/empty.txt"), true);
  EXPECT_EQ((std::vector<std::string>{Posted(kSyncing, "Docs/empty.txt")}), recorder_.Take());
  EXPECT_EQ(ZEVSynchronizing, State("Docs/empty.txt"));
  EXPECT_EQ(ZEVSynchronized, State("Docs"));
  broadcaster_.OnFileCorrelated(Folder("Docs"), File("Docs/empty.txt"), true);
  EXPECT_EQ(ZEVSynchronized, State("Docs"));
}

// A new folder counts itself and its new files; creating it settles its own
// count, uploading the file the rest.
TEST_F(StatusCacheTest, FolderOperationsSettleTheirCount) {
  ZEVTest::LogLines log;
  auto* logger = ZEVLOG::Logger::Default();
  const ZEVLOG::Level previous = logger->GetOverride();
  logger->SetOverride(ZEVLOG::kVerbose);
  MakeFolder("New");
  WriteFile("New/x.txt", "x");
  RunAnalysis();
  EXPECT_EQ((std::vector<std::string>{Posted(kUnsynced, "New"), Posted(kUnsynced, "New/x.txt")}),
            recorder_.Take());

  MarkFolderSynced("New");
  broadcaster_.AfterCreateFolder(Folder(""), Folder("New"), ZEV::kLocalToRemote);
  EXPECT_TRUE(recorder_.Take().empty());  // the file still counts
  EXPECT_EQ(ZEVOutOfSync, State("New"));
  Upload("New/x.txt", true);
  EXPECT_EQ(ZEVSynchronized, State("New"));
  broadcaster_.OnSynchronizationComplete();
  logger->SetOverride(previous);

  EXPECT_EQ(1u, log.Containing(" AfterCreateFolder \"New\"").size());
  EXPECT_EQ(1u, log.Containing(" UpdateStatus 1 0 true false false \"New/x.txt\"").size());
  EXPECT_EQ(1u,
            log.Containing(
                   " Debug dump cache (Sync'd, LocalContent, OutOfSync, Pending, NeverSynched)...")
                .size());
  // One line per entry in key order: the root, the folder, the file, each
  // with its state's letter in its column.
  std::vector<std::string> dump;
  for (const std::string& line : log.Lines()) {
    const size_t at = line.find("[Verby:SyncListn]");
    if (at != std::string::npos && line.find("UpdateStatus") == std::string::npos &&
        line.find("\"") != std::string::npos &&
        line.find("AfterCreateFolder") == std::string::npos) {
      const std::string message = line.substr(line.find("] ", at) + 2);
      dump.push_back(message.substr(0, message.find("   {")));  // without the source tag
    }
  }
  EXPECT_EQ((std::vector<std::string>{" S     \"\"", " S     \"New\"", " S     \"New/x.txt\""}),
            dump);
}

// The file manager asks on the main thread while the synchronisation thread
// raises events and the cache works states out on both: no call waits on
// another for ever, and the counts end where the events put them.
TEST_F(StatusCacheTest, QueriesWhileAPassRuns) {
  MakeFolder("Docs");
  MarkFolderSynced("Docs");
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    files.push_back("Docs/f" + std::to_string(i) + ".txt");
    WriteFile(files.back(), "content");
  }
  WriteFile("Docs/synced.txt", "synced");
  MarkFileSynced("Docs/synced.txt");
  RunAnalysis();

  std::atomic<bool> passDone(false);
  std::thread syncThread([&] {
    for (const std::string& file : files) {
      Upload(file, true);
    }
    passDone = true;
  });
  int asked = 0;
  while (!passDone || asked == 0) {
    for (const char* path : {"Docs/synced.txt", "Docs/f0.txt", "Docs", "Docs/f11.txt"}) {
      const int state = State(path);
      EXPECT_TRUE(state == ZEVOutOfSync || state == ZEVSynchronizing || state == ZEVSynchronized)
          << path << " " << state;
      ++asked;
    }
  }
  syncThread.join();
  for (const std::string& file : files) {
    EXPECT_EQ(ZEVSynchronized, State(file)) << file;
  }
  EXPECT_EQ(ZEVSynchronized, State("Docs"));
}

// The cache posts on the thread that changes the state; an observer that
// needs the main thread hands its work over and returns at once.
TEST_F(StatusCacheTest, ObserversRunOnTheSynchronisationThreadAndHandOver) {
  auto loop = boost::make_shared<ZEV::PlainMainLoop>();
  auto previous = ZEV::IMainLoop::Install(loop);
  auto marshaller = ZEV::ICrossThreadMarshaller::CreateInstance();
  std::vector<std::wstring> onMainThread;
  const std::thread::id mainThread = std::this_thread::get_id();
  const auto id = ZEV::NotificationCenter::Default().AddObserver(
      L"ZEVFileSyncronizing", [&](const ZEV::Notification& n) {
        const std::wstring path = n.userInfo.at(L"FilePath");
        marshaller->CallInMainThread([&onMainThread, &mainThread, path] {
          EXPECT_EQ(mainThread, std::this_thread::get_id());
          onMainThread.push_back(path);
        });
      });

  MakeFolder("Docs");
  MarkFolderSynced("Docs");
  WriteFile("Docs/a.txt", "content");
  RunAnalysis();
  recorder_.Take();
  std::thread syncThread(
      [this] { broadcaster_.BeforeUploadFile(Folder("Docs"), File("Docs/a.txt"), true); });
  const std::thread::id syncID = syncThread.get_id();
  syncThread.join();
  for (const std::thread::id& thread : recorder_.Threads()) {
    EXPECT_EQ(syncID, thread);
  }
  EXPECT_TRUE(onMainThread.empty());
  loop->RunPending();
  EXPECT_EQ((std::vector<std::wstring>{L"Docs/a.txt", L"Docs"}), onMainThread);

  ZEV::NotificationCenter::Default().RemoveObserver(id);
  ZEV::IMainLoop::Install(previous);
}

}  // namespace
