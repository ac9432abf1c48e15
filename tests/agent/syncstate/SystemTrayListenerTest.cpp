// ctest-label: component
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "agent/syncstate/IAppSystemArea.h"
#include "agent/syncstate/SystemTraySynchronizationListener.h"
#include "agent/syncstate/TrayFixture.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"

namespace {

using ZEV::SystemTraySynchronizationListener;
using ZEVTest::FilePtr;
using ZEVTest::FolderPtr;
using ZEVTest::W;
using ZEVTest::Events;

// Records what reaches the status area and on which thread.
class RecordingArea : public ZEV::IAppSystemArea {
 public:
  void OnSynchronizationStarted() override { Record("started"); }
  void OnSynchronizationComplete() override { Record("complete"); }
  void NotifyUpdatesAvailable(bool) override { Record("updates"); }

  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(calls_);
    return taken;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    threads_.push_back(std::this_thread::get_id());
  }

  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::thread::id> threads_;
};

// The tray listener registered, its status area recording.
class TrayListenerTest : public ZEVTest::TrayFixture {
 protected:
  TrayListenerTest() : area_(boost::make_shared<RecordingArea>()) {
    tray_ = boost::make_shared<SystemTraySynchronizationListener>(area_);
    broadcaster_.AddStatusListener(tray_);
  }
  ~TrayListenerTest() override {
    broadcaster_.RemoveStatusListener(tray_);
    tray_.reset();
  }

  boost::shared_ptr<RecordingArea> area_;
  boost::shared_ptr<SystemTraySynchronizationListener> tray_;
};

// Pass start and end reach the status area on the main thread only, never
// inside the event; the first operation of a pass that was not already
// syncing starts the activity, later ones cost nothing.
TEST_F(TrayListenerTest, StatusAreaHearsOfPassesOnTheMainThread) {
  MakeFolder("Docs");
  WriteFile("Docs/a.txt", "a");
  const FolderPtr root = Analyse();
  const FolderPtr docs = Folder("Docs");
  const FilePtr file = File("Docs/a.txt");
  const auto up = ZEV::kLocalToRemote;
  const std::vector<std::pair<std::string, Events>> operations = {
      {"SetSizeFolder", [&](auto& b) { b.BeforeSetSizeFolder(docs, up); }},
      {"SetReadOnlyFolder", [&](auto& b) { b.BeforeSetReadOnlyFolder(docs, up); }},
      {"SetTypeFolder", [&](auto& b) { b.BeforeSetTypeFolder(docs, up); }},
      {"SetShareFlagFolder", [&](auto& b) { b.BeforeSetShareFlagFolder(docs, up); }},
      {"CreateFolder", [&](auto& b) { b.BeforeCreateFolder(root, docs, up); }},
      {"SetNewFolder", [&](auto& b) { b.BeforeSetNewFolder(root, docs); }},
      {"PutFolder", [&](auto& b) { b.BeforePutFolder(root, docs, up); }},
      {"DeleteFolder", [&](auto& b) { b.BeforeDeleteFolder(docs, up); }},
      {"RemoveFolder", [&](auto& b) { b.BeforeRemoveFolder(docs, up); }},
      {"RenameFolder", [&](auto& b) { b.BeforeRenameFolder(docs, up); }},
      {"SetLocalContentFolder", [&](auto& b) { b.BeforeSetLocalContentFolder(docs, up); }},
      {"MoveFolder", [&](auto& b) { b.BeforeMoveFolder(root, docs, up); }},
      {"MoveFolderBack", [&](auto& b) { b.BeforeMoveFolderBack(root, docs, up); }},
      {"UploadFile", [&](auto& b) { b.BeforeUploadFile(docs, file, false); }},
      {"DownloadFile", [&](auto& b) { b.BeforeDownloadFile(docs, file, false); }},
      {"RedownloadFile", [&](auto& b) { b.BeforeRedownloadFile(docs, file); }},
      {"SetLocalContentFile", [&](auto& b) { b.BeforeSetLocalContentFile(docs, file); }},
      {"DeleteFile", [&](auto& b) { b.BeforeDeleteFile(docs, file, up); }},
      {"RenameFile", [&](auto& b) { b.BeforeRenameFile(docs, file, up); }},
      {"RemoveLocalFile", [&](auto& b) { b.BeforeRemoveLocalFile(docs, file); }},
      {"LocalFileSetParent", [&](auto& b) { b.BeforeLocalFileSetParent(docs, file); }},
      {"MoveFile", [&](auto& b) { b.BeforeMoveFile(docs, file, up); }},
      {"MoveFileBack", [&](auto& b) { b.BeforeMoveFileBack(docs, file, up); }},
      {"SetCapabilitesFile", [&](auto& b) { b.BeforeSetCapabilitesFile(docs, file, up); }},
  };
  const std::vector<std::string> plainPass = {"started", "started", "complete"};
  const std::vector<std::string> workingPass = {"started", "started", "started", "complete"};
  struct Row {
    std::string name;
    Events pass;
    std::vector<std::string> expected;
  };
  std::vector<Row> rows = {
      {"no operation",
       [](auto& b) {
         b.OnSynchronizationStart(false);
         b.OnSynchronizationConnectedToServer();
         b.OnSyncAnalysisComplete();
         b.OnSynchronizationComplete();
       },
       plainPass},
      {"asked for by the user: already syncing",
       [&](auto& b) {
         b.OnSynchronizationStart(true);
         b.OnSynchronizationConnectedToServer();
         b.BeforeUploadFile(docs, file, false);
         b.OnSynchronizationComplete();
       },
       plainPass},
      {"lost connection",
       [](auto& b) {
         b.OnSynchronizationStart(false);
         b.OnInternetConnectionFailure();
       },
       {"started", "complete"}},
  };
  for (const auto& operation : operations) {
    rows.push_back({"scheduled, first operation " + operation.first, [&](auto& b) {
                      b.OnSynchronizationStart(false);
                      b.OnSynchronizationConnectedToServer();
                      operation.second(b);
                      operation.second(b);  // the second costs only the test
                      b.OnSynchronizationComplete();
                    },
                    workingPass});
  }
  for (const Row& row : rows) {
    OnSyncThread(row.pass);
    EXPECT_TRUE(area_->Take().empty()) << row.name << ": called inside an event";
    loop_->RunPending();
    EXPECT_EQ(row.expected, area_->Take()) << row.name;
    EXPECT_FALSE(tray_->IsSyncing()) << row.name;
  }
  for (const std::thread::id& thread : area_->Threads()) {
    EXPECT_EQ(std::this_thread::get_id(), thread);
  }
}

// The lists of one pass: each path once, newest first; the rules pick the
// file, its folder or the parent; records without local information are
// skipped; the next pass starts with every list empty.
TEST_F(TrayListenerTest, PathListsOfAPass) {
  MakeFolder("Docs");
  MakeFolder("Docs/Sub");
  WriteFile("Docs/a.txt", "a");
  WriteFile("Docs/b.txt", "b");
  AddServerOnlyFile("Docs/new.txt", 3);  // no local information
  const FolderPtr root = Analyse();
  const FolderPtr docs = Folder("Docs");
  const FolderPtr sub = Folder("Docs/Sub");
  const FilePtr a = File("Docs/a.txt");
  const FilePtr b = File("Docs/b.txt");
  const FilePtr fresh = File("Docs/new.txt");
  ZEV::IPreferences::Instance()->SetSetting(ZEV::COALESCELEVEL, ZEV::COALESCELEVEL_Y);
  const auto tooManyFiles = ZEV::ServerException(409, 16151, L"", L"", 409, L"");
  const auto tooManyFolders = ZEV::ServerException(409, 16150, L"", L"", 409, L"");
  const auto denied = ZEV::LocalFileAccessDeniedException();
  const auto up = ZEV::kLocalToRemote;

  OnSyncThread([&](auto& hub) {
    hub.OnSynchronizationStart(true);
    hub.AfterDownloadFile(docs, a, false);
    hub.AfterDownloadFile(docs, b, true);
    hub.AfterDownloadFile(docs, a, false);
    hub.AfterDownloadFile(docs, fresh, true);
    hub.UploadFileError(docs, b, false, tooManyFiles);
    hub.UploadFileError(docs, a, true, tooManyFiles);
    hub.UploadFileError(docs, a, false, ZEV::ForbiddenException());
    hub.UploadFileError(docs, fresh, true, ZEV::ForbiddenException());
    hub.DownloadFileError(docs, b, false, denied);
    hub.DownloadFileError(docs, a, true, denied);  // a new file: nothing replaced
    hub.DownloadFileError(docs, a, false, ZEV::IOException("IOEXCEPTION"));
    hub.CreateFolderError(docs, sub, up, tooManyFolders);
    hub.CreateFolderError(root, docs, up, tooManyFiles);
    hub.OnSynchronizationComplete();
  });
  typedef SystemTraySynchronizationListener::PathList Paths;
  EXPECT_EQ((Paths{W(Abs("Docs/a.txt")), W(Abs("Docs/b.txt"))}), tray_->GetChangedFileList());
  EXPECT_EQ((Paths{W(Abs("Docs"))}), tray_->GetUploadFolderFileLimitErrorPaths());
  EXPECT_EQ((Paths{W(Abs("Docs/a.txt"))}), tray_->GetUploadFileSizeExceededErrorPaths());
  EXPECT_EQ((Paths{W(Abs("Docs/b.txt"))}), tray_->GetDownloadAccessDeniedFilePaths());
  EXPECT_EQ((Paths{W(Abs("Docs"))}), tray_->GetUploadFolderFolderLimitErrorPaths());
  EXPECT_TRUE(tray_->GetUploadFileSizeZeroErrorPaths().empty());
  EXPECT_EQ(0, tray_->GetUploadFileSizeZeroSyncCycleCount());
  EXPECT_EQ(ZEVTest::N(ZEV::COALESCELEVEL_Y), Pref(ZEV::COALESCELEVEL));

  // Storage exhausted: the token, and the file goes to no list.
  OnSyncThread(
      [&](auto& hub) { hub.UploadFileError(docs, b, false, ZEV::InsufficientStorageException()); });
  EXPECT_EQ(ZEVTest::N(ZEV::COALESCELEVEL_N), Pref(ZEV::COALESCELEVEL));
  EXPECT_EQ((Paths{W(Abs("Docs/a.txt"))}), tray_->GetUploadFileSizeExceededErrorPaths());

  OnSyncThread([&](auto& hub) { hub.OnSynchronizationStart(false); });
  EXPECT_TRUE(tray_->GetChangedFileList().empty());
  EXPECT_TRUE(tray_->GetUploadFolderFileLimitErrorPaths().empty());
  EXPECT_TRUE(tray_->GetUploadFileSizeExceededErrorPaths().empty());
  EXPECT_TRUE(tray_->GetDownloadAccessDeniedFilePaths().empty());
  EXPECT_TRUE(tray_->GetUploadFolderFolderLimitErrorPaths().empty());
}

std::string LocalMinute(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, "%m/%d/%Y %I:%M %p", &local);
  return text;
}

// "LastSyncedAt" holds the local minute at which the last pass ended, unless
// the pass lost its connection.
TEST_F(TrayListenerTest, LastSyncedAtAtTheEndOfAPass) {
  const struct {
    const char* name;
    Events end;
    bool written;
  } rows[] = {
      {"complete", [](auto& b) { b.OnSynchronizationComplete(); }, true},
      {"authentication failure", [](auto& b) { b.OnAuthenticationFailure(); }, true},
      {"abort", [](auto& b) { b.OnSynchronizationAbort(ZEV::OperationAbortedException()); }, true},
      {"cancel", [](auto& b) { b.OnSynchronizationCancelled(); }, true},
      {"time-out", [](auto& b) { b.OnInternetTimeoutException(); }, true},
      {"lost connection", [](auto& b) { b.OnInternetConnectionFailure(); }, false},
  };
  for (const auto& row : rows) {
    ZEV::IPreferences::Instance()->SetSetting(ZEV::LAST_SYNCED_TIME, L"earlier");
    const std::time_t before = std::time(nullptr);
    OnSyncThread([&](auto& b) {
      b.OnSynchronizationStart(false);
      row.end(b);
    });
    const std::time_t after = std::time(nullptr);
    const std::string value = Pref(ZEV::LAST_SYNCED_TIME);
    if (row.written) {
      EXPECT_TRUE(value == LocalMinute(before) || value == LocalMinute(after))
          << row.name << ": " << value;
    } else {
      EXPECT_EQ("earlier", value) << row.name;
    }
  }
}

// The preference chooses the rule; the listener hands item errors other than
// download errors to it and answers the status queries from it.
TEST_F(TrayListenerTest, StrategyFromThePreference) {
  MakeFolder("Docs");
  WriteFile("Docs/a.txt", "a");
  Analyse();
  const FolderPtr docs = Folder("Docs");
  const FilePtr a = File("Docs/a.txt");
  const ZEV::SQLiteDatabaseException counted(5, ZEV::SQLITEDATABASEEXCEPTION);
  const auto up = ZEV::kLocalToRemote;
  const struct {
    const char* name;
    bool strict;
    Events pass;
    bool synched;
    int connectionRetries;
    bool networkAvailable;
  } rows[] = {
      {"relaxed tolerates a counted error", false,
       [&](auto& b) { b.DeleteFileError(docs, a, up, counted); }, true, 0, true},
      {"strict does not", true, [&](auto& b) { b.RenameFileError(docs, a, up, counted); }, false,
       0, true},
      {"download errors do not reach the strategy", true,
       [&](auto& b) { b.DownloadFileError(docs, a, false, counted); }, true, 0, true},
      {"folder errors do", true, [&](auto& b) { b.MoveFolderError(Folder(""), docs, up, counted); },
       false, 0, true},
      {"relaxed: three lost connections", false,
       [](auto& b) {
         b.OnInternetConnectionFailure();
         b.OnSynchronizationStart(false);
         b.OnInternetConnectionFailure();
         b.OnSynchronizationStart(false);
         b.OnInternetConnectionFailure();
       },
       true, 3, false},
      {"strict: a lost connection", true, [](auto& b) { b.OnInternetConnectionFailure(); }, false,
       0, false},
  };
  broadcaster_.RemoveStatusListener(tray_);
  for (const auto& row : rows) {
    ZEV::IPreferences::Instance()->SetSetting(ZEV::STRICT_ERROR_HANDLING, row.strict);
    auto tray = boost::make_shared<SystemTraySynchronizationListener>(area_);
    broadcaster_.AddStatusListener(tray);
    OnSyncThread([&](auto& b) {
      b.OnSynchronizationStart(false);
      row.pass(b);
    });
    EXPECT_EQ(row.synched, tray->IsSynched()) << row.name;
    EXPECT_EQ(row.connectionRetries, tray->GetConnectionRetries()) << row.name;
    EXPECT_EQ(row.networkAvailable, tray->IsNetworkAvailable()) << row.name;
    EXPECT_EQ(0, tray->GetTimeoutRetries()) << row.name;
    EXPECT_FALSE(tray->IsNetworkTimeout()) << row.name;
    broadcaster_.RemoveStatusListener(tray);
  }
  broadcaster_.AddStatusListener(tray_);
}

}  // namespace
