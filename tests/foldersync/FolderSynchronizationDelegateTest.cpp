// ctest-label: component
#include "foldersync/FolderSynchronizationDelegate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "events/NullFileSynchronizationStatusListener.h"
#include "filesync/PassServiceChecks.h"
#include "filesync/RecordingErrorListener.h"
#include "filesync/UnbuiltServerHierarchy.h"
#include "foldersync/FolderRecordMerge.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/TestAppManager.h"
#include "foundation/TextUtils.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "support/TempHome.h"

namespace {

using ZEV::FolderInformation;
using ZEV::FolderPath;
using ZEV::FolderSynchronizationDelegate;
using ZEV::IFileSynchronizationStatusListener;
using ZEV::SynchronizedFolder;
using ZEVTest::RecordingErrorListener;
using FolderPtr = boost::shared_ptr<SynchronizedFolder>;
using SyncDatabase = ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase>;

// A delegate over a real local hierarchy on a temporary workspace and a real
// sync.db.
class FolderSynchronizationDelegateTest : public ::testing::Test {
 protected:
  // The order matters: the workspace directory must exist before the hierarchy is opened on it,
  // and the first scan runs before the delegate is built, so each test starts with a view that
  // knows the workspace.
  FolderSynchronizationDelegateTest() {
    ::mkdir(dir_.Sub("Tarnwick").c_str(), 0755);
    local_ = boost::make_shared<ZEV::LocalFileHierarchy>(
        ZEV::UTF8ToWide(dir_.Sub("Tarnwick")), ZEV::UTF8ToWide(dir_.Sub("lwv.db")),
        ZEV::UTF8ToWide(dir_.Sub("syncid.db")), std::wstring(), false);
    local_->Update(nullptr, false);
    database_ = boost::make_shared<SyncDatabase>(ZEV::UTF8ToWide(dir_.Sub("sync.db")));
    delegate_ = boost::make_shared<FolderSynchronizationDelegate>(
        local_, boost::make_shared<ZEVTest::UnbuiltServerHierarchy>(), database_);
  }

  // Declared first and therefore destroyed last, after the delegate and the objects that use the
  // database files inside this directory.
  ZEVTest::TempDir dir_;
  boost::shared_ptr<ZEV::LocalFileHierarchy> local_;
  boost::shared_ptr<SyncDatabase> database_;
  boost::shared_ptr<FolderSynchronizationDelegate> delegate_;
};

TEST_F(FolderSynchronizationDelegateTest, HandsOutTheSyncDatabaseItWasGiven) {
  const auto database = delegate_->GetFolderSynchronizationDatabase();
  EXPECT_EQ(database_, database);
  // It is the live Folders table.
  FolderInformation local;
  local.SetFolderID(L"L1");
  local.SetFolderName(L"Docs");
  FolderInformation server;
  server.SetFolderID(L"S1");
  server.SetFolderName(L"Docs");
  // Written through the pointer the delegate hands out and read back through the fixture's own, so
  // both must reach the same table. Asking for L1 gives S1.
  database->CorrelateFolders(local, server);
  std::wstring counterpart;
  EXPECT_TRUE(database_->GetCorrelatedFolderID(local, counterpart));
  EXPECT_EQ(L"S1", counterpart);
}

TEST_F(FolderSynchronizationDelegateTest, AListenerThatIgnoresEverythingIsMadeOnceAndKept) {
  const auto made = delegate_->GetFileSynchronizationStatusListener();
  ASSERT_TRUE(made);
  // The cast is done on the raw pointer, so a listener of another type gives null and a failed
  // check, not an exception.
  EXPECT_NE(nullptr, dynamic_cast<ZEV::NullFileSynchronizationStatusListener*>(made.get()));
  EXPECT_EQ(made, delegate_->GetFileSynchronizationStatusListener());
  // Events before any listener is set go nowhere.
  made->UploadFileError(nullptr, nullptr, true, std::runtime_error("ignored"));
  made->BeforeCreateFolder(nullptr, nullptr, ZEV::kRemoteToLocal);

  const auto set = boost::make_shared<RecordingErrorListener>();
  // A listener set later replaces the one made on demand. The getter is asked twice to show that
  // it does not fall back to making its own again.
  delegate_->SetStatusListener(set);
  EXPECT_EQ(set, delegate_->GetFileSynchronizationStatusListener());
  EXPECT_EQ(set, delegate_->GetFileSynchronizationStatusListener());
}

// The handler takes its listener when it is first asked for and keeps it. Code that wants errors
// reported to its own listener must therefore set it before the first GetExceptionHandler call.
TEST_F(FolderSynchronizationDelegateTest, AHandlerIsMadeOnceWithTheListenerOfThatMoment) {
  const auto listener = boost::make_shared<RecordingErrorListener>();
  delegate_->SetStatusListener(listener);
  const auto handler = delegate_->GetExceptionHandler();
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler, delegate_->GetExceptionHandler());
  ZEVTest::RaiseUploadError(*handler);
  EXPECT_EQ(1u, listener->events.size());

  // Setting a new listener does not re-point the handler: it keeps its own.
  const auto later = boost::make_shared<RecordingErrorListener>();
  delegate_->SetStatusListener(later);
  EXPECT_EQ(handler, delegate_->GetExceptionHandler());
  ZEVTest::RaiseUploadError(*handler);
  // The second error also goes to the first listener, whose count rises from 1 to 2, while the
  // later one stays empty.
  EXPECT_EQ(2u, listener->events.size());
  EXPECT_TRUE(later->events.empty());

  // Redirecting errors takes a new handler built around the new listener and set explicitly.
  const auto replacement = boost::make_shared<ZEV::SyncEngineExceptionHandler>(later);
  delegate_->SetExceptionHandler(replacement);
  EXPECT_EQ(replacement, delegate_->GetExceptionHandler());
}

TEST_F(FolderSynchronizationDelegateTest, AHandlerMadeBeforeAnyListenerReportsToTheNullOne) {
  // Asking for the handler first is the point of this test: with no listener set, it is bound to
  // the one that ignores everything.
  const auto handler = delegate_->GetExceptionHandler();
  const auto made = delegate_->GetFileSynchronizationStatusListener();
  EXPECT_NE(nullptr, dynamic_cast<ZEV::NullFileSynchronizationStatusListener*>(made.get()));
  const auto listener = boost::make_shared<RecordingErrorListener>();
  delegate_->SetStatusListener(listener);
  // The listener set in between hears nothing, because the delegate returns the handler it already
  // made.
  ZEVTest::RaiseUploadError(*delegate_->GetExceptionHandler());
  EXPECT_TRUE(listener->events.empty());
}

TEST_F(FolderSynchronizationDelegateTest, CheckAborted) {
  // The shared table gets two callbacks, one to install an abort check and one to run it, so it
  // can drive this delegate without knowing its type.
  ZEVTest::ExpectCheckAbortedTable(
      [&](boost::shared_ptr<ZEV::IAbortOperationCheck> check) { delegate_->SetAbortCheck(check); },
      [&] { delegate_->CheckAborted(); });
}

TEST_F(FolderSynchronizationDelegateTest, FactoriesAndTheInclusionFilter) {
  const FolderPtr first = delegate_->CreateSynchronizedFolder();
  const FolderPtr second = delegate_->CreateSynchronizedFolder();
  ASSERT_TRUE(first);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->IsClear());
  EXPECT_TRUE(first->SyncSucceeded);
  EXPECT_EQ(0u, first->SyncActions);

  const auto cache = delegate_->CreateFolderMoveAnalysisCache();
  ASSERT_TRUE(cache);
  // A second call must give another cache. A shared one would carry folder entries from one
  // analysis into the next.
  EXPECT_NE(cache, delegate_->CreateFolderMoveAnalysisCache());
  EXPECT_TRUE(cache->LocalFolderMap.empty());
  EXPECT_TRUE(cache->RemoteFolderMap.empty());

  EXPECT_TRUE(delegate_->IsFolderIncluded(first));
  // The filter accepts a null record as well, so it must not look inside the pointer before
  // answering.
  EXPECT_TRUE(delegate_->IsFolderIncluded(FolderPtr()));
}

// The ID also serves as the name, which keeps the states distinct with one short string each.
FolderInformation StateOf(const wchar_t* id) {
  FolderInformation folder;
  folder.SetFolderID(id);
  folder.SetFolderName(id);
  return folder;
}

std::wstring IdOf(const FolderInformation* folder) {
  return folder != nullptr ? folder->GetFolderID() : L"-";
}

// "LL LC RL RC" by ID, "-" for absent.
std::wstring Ids(const SynchronizedFolder& f) {
  return IdOf(f.LocalCheckpoint.GetLastFolder()) + L" " +
         IdOf(f.LocalCheckpoint.GetCurrentFolder()) + L" " +
         IdOf(f.RemoteCheckpoint.GetLastFolder()) + L" " +
         IdOf(f.RemoteCheckpoint.GetCurrentFolder());
}

// An empty string leaves that state unset, and a null pointer is not allowed because each argument
// is dereferenced. RecordOf(L"", L"x", L"", L"z") reads back as "- x - z". The states live in a
// local array, so the returned record depends on the checkpoints keeping copies.
FolderPtr RecordOf(const wchar_t* ll, const wchar_t* lc, const wchar_t* rl, const wchar_t* rc) {
  auto record = boost::make_shared<SynchronizedFolder>();
  const FolderInformation states[] = {StateOf(ll), StateOf(lc), StateOf(rl), StateOf(rc)};
  if (*ll) record->LocalCheckpoint.SetLastFolder(&states[0]);
  if (*lc) record->LocalCheckpoint.SetCurrentFolder(&states[1]);
  if (*rl) record->RemoteCheckpoint.SetLastFolder(&states[2]);
  if (*rc) record->RemoteCheckpoint.SetCurrentFolder(&states[3]);
  return record;
}

TEST(FolderRecordMergeTest, PresentStatesOfTheSourceReplaceTheTargets) {
  struct Row {
    const char* name;
    FolderPtr source;
    std::wstring expected;
  };
  // Each expected value starts from the target "a b c d". In the local move row the source has
  // only its two current states, x and z, so b and d are replaced and the result is "a x c z".
  const Row rows[] = {
      {"empty source", RecordOf(L"", L"", L"", L""), L"a b c d"},
      {"all four", RecordOf(L"w", L"x", L"y", L"z"), L"w x y z"},
      {"local current only", RecordOf(L"", L"x", L"", L""), L"a x c d"},
      {"remote last only", RecordOf(L"", L"", L"y", L""), L"a b y d"},
      {"the new half of a local move", RecordOf(L"", L"x", L"", L"z"), L"a x c z"},
      {"the old half of a server move", RecordOf(L"w", L"", L"y", L""), L"w b y d"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Built anew for each row, since the merge changes its target and an earlier row's states
    // would otherwise carry over.
    const FolderPtr target = RecordOf(L"a", L"b", L"c", L"d");
    target->SyncActions = ZEV::FSA_MoveLocalFolder;
    target->SyncSucceeded = false;
    // Source and target get different actions on purpose, so a merge that copied this field would
    // show.
    r.source->SyncActions = ZEV::FSA_CreateLocalFolder;
    // The merge works in place and returns the target's own pointer, not a new record.
    EXPECT_EQ(target, ZEV::MergeFolders(target, r.source));
    EXPECT_EQ(r.expected, Ids(*target));
    // Only the states move; the target's other fields and the source stay.
    EXPECT_EQ(ZEV::FSA_MoveLocalFolder, target->SyncActions);
    EXPECT_FALSE(target->SyncSucceeded);
  }
  // Copies: changing the source afterwards leaves the target alone.
  const FolderPtr target = RecordOf(L"", L"", L"", L"");
  const FolderPtr source = RecordOf(L"", L"x", L"", L"");
  ZEV::MergeFolders(target, source);
  // Setting null removes the state from the source. The target still shows x, so it does not share
  // the source's state.
  source->LocalCheckpoint.SetCurrentFolder(nullptr);
  EXPECT_EQ(L"- x - -", Ids(*target));
}

TEST(FolderRecordMergeTest, FolderWithVersion) {
  FolderInformation folder = StateOf(L"F");
  folder.SetFolderVersionID(L"v1");
  folder.SetReadOnly(true);
  // The new version goes into a returned copy: the original keeps v1, and the copy takes over the
  // other fields checked here, the ID and the read-only flag.
  const FolderInformation copy = ZEV::FolderWithVersion(folder, L"v2");
  EXPECT_EQ(L"v2", copy.GetFolderVersionID());
  EXPECT_EQ(L"v1", folder.GetFolderVersionID());
  EXPECT_EQ(L"F", copy.GetFolderID());
  EXPECT_TRUE(copy.IsReadOnly());
}

}  // namespace
