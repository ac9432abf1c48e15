/*
 * Gives each test a whole client on a temporary home, with a reference server as the other side. A
 * test writes files on disk or uploads them through client_, takes their records with ScanLocal
 * and ServerFile, puts these into file and folder records, and lets Walk run the delegate over
 * them. Afterwards it reads the outcome back from the disk, the server and sync.db. The helpers
 * work on the same hierarchies and database files as the delegate, so one that updates a view also
 * changes what a later step sees.
 */
#pragma once

// The file delegate wired as the synchronisation context wires it, with real
// parts on both sides: a local hierarchy over a temporary workspace, sync.db,
// the server mirror and the resumable transfer strategy speaking to the
// in-process reference server through a signed-in session. Records are made
// by hand, as the file analysis would make them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "TestClient.h"
#include "TestUploads.h"
#include "filesync/FileSynchronizationDelegate.h"
#include "filesync/RecordingStatusListener.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/ExceptionGenerator.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "localdb/SQLiteFileServerDatabase.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "serverapi/CallFrameworkFixture.h"
#include "serverapi/ServerFileHierarchy.h"
#include "serverapi/WorkspaceTestSession.h"
#include "support/TempHome.h"
#include "transfer/ResumableFileTransferStrategy.h"
#include "transfer/TransferPause.h"
#include "transfer/WorkspaceTransferAPI.h"

namespace ZEVTest {

class ServerPairFixture : public CallFrameworkFixture {
 protected:
  using FilePtr = boost::shared_ptr<ZEV::SynchronizedFile>;
  using FolderPtr = boost::shared_ptr<ZEV::SynchronizedFolder>;
  using SyncDatabase = ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase>;

  void SetUp() override {
    CallFrameworkFixture::SetUp();
    // Written before the strategy is built, and deleted again in TearDown so that the setting does
    // not outlast the test.
    ZEV::IPreferences::Instance()->SetSetting(ZEV::TransferPause::kWaitsKey, L"0,0");
    const auto config = ZEV::IConfiguration::RawFactory();
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceUserFolderspec()));
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceAdminFolderspec()));
    root_ = home_.Sub("Tarnwick");
    std::filesystem::create_directories(root_);
    serverDB_ = ZEV::UTF8ToWide(home_.Sub("server.db"));
    // A client with a sign-in of its own, apart from session_. What it uploads bypasses remote_
    // and strategy_, so the code under test meets it as a foreign change.
    client_.reset(new ZEVRefTest::TestClient(*server_));
    // A failed ASSERT leaves SetUp at once. gtest then skips the test body but still runs
    // TearDown, which therefore has to cope with pointers that were never filled.
    ASSERT_FALSE(client_->SignIn(kUser, kPassword).empty());

    local_ = boost::make_shared<ZEV::LocalFileHierarchy>(
        W(root_), W(home_.Sub("lwv.db")), W(home_.Sub("syncid.db")), std::wstring(), false);
    local_->Update(nullptr, false);
    remote_ = boost::make_shared<ZEV::ServerFileHierarchy>(
        serverDB_, boost::make_shared<WorkspaceTestSession>(session_));
    ASSERT_TRUE(remote_->Update(nullptr, false));
    database_ = boost::make_shared<SyncDatabase>(W(home_.Sub("sync.db")));
    // The strategy gets the same server.db path and the same two hierarchy objects as the delegate
    // below, so both work on one state. The parts are built in the order in which they are handed
    // on: hierarchies and database, strategy, folder delegate, file delegate.
    strategy_ = boost::make_shared<ZEV::ResumableFileTransferStrategy>(
        serverDB_, boost::make_shared<ZEV::WorkspaceTransferAPI>(session_), local_, remote_);
    folderDelegate_ =
        boost::make_shared<ZEV::FolderSynchronizationDelegate>(local_, remote_, database_);
    delegate_ = boost::make_shared<ZEV::FileSynchronizationDelegate>(local_, remote_, database_,
                                                                     folderDelegate_, strategy_);
    delegate_->SetStatusListener(listener_);
    delegate_->SetAbortCheck(abort_);
  }

  // Lets go of the holders before the parts they hold: the delegates, then the strategy, then
  // remote_. remote_ was built on session_, so the fixture gives it up before the base class takes
  // its own parts down. local_ and database_ stay until the fixture object is destroyed.
  void TearDown() override {
    DisarmFault();
    delegate_.reset();
    folderDelegate_.reset();
    strategy_.reset();
    remote_.reset();
    server_->Faults().Clear();
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::TransferPause::kWaitsKey);
    CallFrameworkFixture::TearDown();
  }

  static std::wstring W(const std::string& text) { return ZEV::UTF8ToWide(text); }
  static std::string N(const std::wstring& text) { return ZEV::WideToUTF8(text); }

  // ---- Disk and server ---------------------------------------------------

  std::string Abs(const std::string& name) const { return root_ + "/" + name; }
  void WriteLocal(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before a scan follows. An existing file is overwritten. The name may contain a subfolder,
    // which must already exist, because ofstream creates none.
    std::ofstream(Abs(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string ReadLocal(const std::string& name) const {
    // A missing file reads as an empty string, just like an empty one; use LocalExists to tell
    // them apart.
    std::ifstream in(Abs(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Rename(const std::string& from, const std::string& to) {
    // Replaces a file that already has the target name. The local view learns of the change only
    // at its next update.
    std::filesystem::rename(Abs(from), Abs(to));
  }
  void RemoveLocal(const std::string& name) { std::filesystem::remove(Abs(name)); }
  bool LocalExists(const std::string& name) const { return std::filesystem::exists(Abs(name)); }
  // The names of the workspace's top folder on disk, without hidden ones.
  std::set<std::string> LocalNames() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      if (name[0] != '.') {
        names.insert(name);
      }
    }
    return names;
  }
  // The local view's record of a file on disk, after a scan.
  ZEV::FileInformation ScanLocal(const std::string& name) {
    // The whole view is updated first, since a file just written is not in it yet. The answer is a
    // record of this moment: after another change on disk, scan again.
    local_->Update(nullptr, false);
    return local_->GetFileInformationForPath(W(Abs(name)));
  }

  // A file put on the server by another client; answers its ID.
  std::wstring UploadByOtherClient(const std::string& name, const std::string& bytes) {
    const ZEVRefTest::Tree file = ZEVRefTest::UploadNewFile(*client_, "0", name, bytes);
    // An answer without an ID gives an empty string instead of an exception. The mirror does not
    // know the file until something updates remote_, as ServerFile does.
    return W(file.get<std::string>("<xmlattr>.id", ""));
  }
  // A new revision stored by another client on top of the mirror's record.
  void ReviseByOtherClient(const ZEV::FileInformation& serverFile, const std::string& bytes) {
    // The record's content version goes along as the one being built on, so pass a record fetched
    // after the latest revision. The record itself stays as it was; call ServerFile again for the
    // new version.
    ZEVRefTest::UploadNewRevision(*client_, N(serverFile.GetFileID()), N(serverFile.GetFileName()),
                                  N(serverFile.GetContentVersion()), bytes);
  }
  // The mirror's record of the server file, after fetching the server's changes.
  ZEV::FileInformation ServerFile(const std::wstring& id) {
    remote_->Update(nullptr, true);
    // Reads server.db through a database object of its own, by ID, after remote_ has brought the
    // file up to date.
    ZEV::SQLiteFileServerDatabase mirror(serverDB_);
    ZEV::FileInformation file;
    // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value. An
    // unknown ID fails the test, yet the caller still gets a default record.
    EXPECT_TRUE(mirror.GetFileInformation(id, file)) << N(id);
    return file;
  }
  // The server's files of the top folder: name -> content.
  std::map<std::string, std::string> ServerContents() {
    remote_->Update(nullptr, true);
    std::vector<ZEV::FileInformation> files;
    remote_->GetFiles(remote_->GetTopLevelFolder(), files);
    std::map<std::string, std::string> contents;
    for (const ZEV::FileInformation& file : files) {
      // The list of files comes from the mirror, but the bytes are fetched straight from the
      // server by the other client, so the result does not lean on the transfer code under test.
      auto answer = client_->Get("/files/" + N(file.GetFileID()) + "/revisions/" +
                                 N(file.GetContentVersion()) + "/data");
      EXPECT_TRUE(answer && answer->status == 200) << N(file.GetFileName());
      // The name is entered even when there was no answer, so a comparison of the maps still shows
      // the file.
      contents[N(file.GetFileName())] = answer ? answer->body : "";
    }
    return contents;
  }
  // Has the same shape as ServerContents, name to bytes, so a test can compare the two maps
  // directly.
  std::map<std::string, std::string> LocalContents() const {
    std::map<std::string, std::string> contents;
    for (const std::string& name : LocalNames()) {
      contents[name] = ReadLocal(name);
    }
    return contents;
  }

  // ---- Records -----------------------------------------------------------

  // The root folder record, present on both sides.
  FolderPtr RootRecord() {
    auto folder = boost::make_shared<ZEV::SynchronizedFolder>();
    const ZEV::FolderInformation local = local_->GetTopLevelFolder();
    const ZEV::FolderInformation remote = remote_->GetTopLevelFolder();
    // Last and current are the same folder on either side, so the record describes a root that has
    // not changed since the last pass.
    folder->LocalCheckpoint.SetLastFolder(&local);
    folder->LocalCheckpoint.SetCurrentFolder(&local);
    folder->RemoteCheckpoint.SetLastFolder(&remote);
    folder->RemoteCheckpoint.SetCurrentFolder(&remote);
    folder->IsRootFolder = true;
    return folder;
  }
  // The root record with its local folder as selective sync leaves it: selected or not, with a
  // switch pending or not.
  FolderPtr RootRecordWithSelection(bool selected, bool toggled) {
    const FolderPtr root = RootRecord();
    // Works on a copy and puts it back as the current folder only. The last folder keeps the state
    // RootRecord gave it, and the server side is untouched.
    ZEV::FolderInformation folder = *root->LocalCheckpoint.GetCurrentFolder();
    folder.SetSelectedForSync(selected);
    folder.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED,
                               toggled ? ZEV::FOLDER_PROP_TRUE : ZEV::FOLDER_PROP_FALSE);
    root->LocalCheckpoint.SetCurrentFolder(&folder);
    return root;
  }
  // The order is local last, local current, remote last, remote current. All four have the same
  // type, so a swapped pair compiles and describes a different change.
  static FilePtr Record(const ZEV::FileInformation* localLast,
                        const ZEV::FileInformation* localCurrent,
                        const ZEV::FileInformation* remoteLast,
                        const ZEV::FileInformation* remoteCurrent) {
    auto file = boost::make_shared<ZEV::SynchronizedFile>();
    file->Local.SetLastFile(localLast);
    file->Local.SetCurrentFile(localCurrent);
    file->Remote.SetLastFile(remoteLast);
    file->Remote.SetCurrentFile(remoteCurrent);
    return file;
  }

  struct Pair {
    ZEV::FileInformation local;
    ZEV::FileInformation remote;
  };
  // The same bytes on disk and on the server, correlated in sync.db as a
  // finished pass leaves them.
  Pair SynchronizedPair(const std::string& name, const std::string& bytes) {
    WriteLocal(name, bytes);
    // Braced initialisers are evaluated from left to right: the file is scanned first, then
    // uploaded and fetched into the mirror.
    Pair pair{ScanLocal(name), ServerFile(UploadByOtherClient(name, bytes))};
    // Without this row sync.db would not link the two records, however equal their names and bytes
    // are.
    database_->CorrelateFiles(pair.local, pair.remote);
    return pair;
  }
  // The file ID sync.db pairs with `id`; empty when none.
  std::wstring CorrelatedWith(const std::wstring& id) {
    ZEV::FileInformation file;
    // The lookup takes a record, so one is made with nothing but the ID filled in.
    file.SetFileID(id);
    std::wstring other;
    return database_->GetCorrelatedFileID(file, other) ? other : std::wstring();
  }

  // Every row of every table of sync.db, read through a connection of its own.
  std::vector<std::string> SyncRows() {
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(home_.Sub("sync.db").c_str(), &db));
    std::vector<std::string> rows;
    const auto each = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
      sqlite3_stmt* statement = nullptr;
      EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr)) << sql;
      // When the statement could not be prepared it is null: the loop is skipped and
      // sqlite3_finalize does nothing with null.
      while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        row(statement);
      }
      sqlite3_finalize(statement);
    };
    std::vector<std::string> tables;
    each("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", [&](sqlite3_stmt* s) {
      tables.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    });
    for (const std::string& table : tables) {
      if (table == "SchemaVersion" || table == "ZevChangeStamp") {
        continue;  // written when the file is first opened; the stamp counts every write
      }
      // Sorted by the first column, so that lists taken before and after a pass can be compared. A
      // row of table T with the values 1 and NULL becomes "T:1|NULL|".
      each("SELECT * FROM " + table + " ORDER BY 1", [&](sqlite3_stmt* s) {
        std::string row = table + ":";
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
          const unsigned char* text = sqlite3_column_text(s, i);
          // SQLite answers a null pointer for a NULL value, which must not be appended to a
          // string. The text is copied here because the pointer is only good until the next step.
          row += (text ? reinterpret_cast<const char*>(text) : "NULL");
          row += "|";
        }
        rows.push_back(row);
      });
    }
    sqlite3_close(db);
    return rows;
  }

  bool Walk(const FolderPtr& root) {
    ZEV::FolderPath path{root};
    return delegate_->SynchronizeFiles(path);
  }

  // ---- Faults ------------------------------------------------------------

  // Arms one fault-injection test for calls that pass `name`.
  void ArmFault(const std::wstring& test, int code, const std::wstring& name) {
    const std::wstring stem = L"FileFaults\\" + test;
    // Noted before anything is stored, so DisarmFault also clears up after a loop that stopped
    // halfway. Only the latest keys are kept: disarm before arming another test.
    armed_ = {ZEV::GEN_TESTKEY, stem + L"Exception", stem + L"Count", stem + L"Name"};
    // Paired with armed_ by index, so both lists need the same order. For test "Move", code 5 and
    // name "a.txt", the key FileFaults\MoveException gets "5", MoveCount "1" and MoveName "a.txt".
    const std::wstring values[] = {L"FileFaults", std::to_wstring(code), L"1", name};
    for (size_t i = 0; i < armed_.size(); ++i) {
      ASSERT_TRUE(ZEV::IPreferences::Instance()->SetSetting(armed_[i], values[i]));
    }
    // Replaced only after all four settings are stored, so the new generator cannot come up with
    // half of them.
    ZEV::s_ExceptionGenerator.reset(new ZEV::ExceptionGenerator());
  }
  // Also runs at the end of tests that armed nothing; armed_ is then empty and the loop has no
  // turns.
  void DisarmFault() {
    for (const std::wstring& key : armed_) {
      ZEV::IPreferences::Instance()->DeleteSetting(key);
    }
    armed_.clear();
    ZEV::s_ExceptionGenerator.reset();
  }
  void AddServerFault(ZEVRef::FaultInjector::Kind kind, const std::string& path,
                      const std::string& method, int status, int count, std::uint64_t bytes = 0) {
    // Counted takes the count before the method, unlike the parameters of this helper.
    ZEVRef::FaultInjector::Rule rule =
        ZEVRef::FaultInjector::Rule::Counted(kind, path, count, method);
    rule.status = status;
    rule.bytes = bytes;
    server_->Faults().Add(rule);
  }

  // Declared ahead of the hierarchies and databases, so it is destroyed after them: members go in
  // reverse order, and files under it may be open until then.
  TempHome home_;
  std::string root_;
  std::wstring serverDB_;
  std::unique_ptr<ZEVRefTest::TestClient> client_;
  boost::shared_ptr<ZEV::LocalFileHierarchy> local_;
  boost::shared_ptr<ZEV::ServerFileHierarchy> remote_;
  boost::shared_ptr<SyncDatabase> database_;
  boost::shared_ptr<ZEV::ResumableFileTransferStrategy> strategy_;
  boost::shared_ptr<ZEV::FolderSynchronizationDelegate> folderDelegate_;
  boost::shared_ptr<ZEV::FileSynchronizationDelegate> delegate_;
  // Made together with the fixture, as is abort_, so both exist when SetUp hands them to the
  // delegate.
  boost::shared_ptr<RecordingStatusListener> listener_ =
      boost::make_shared<RecordingStatusListener>();
  boost::shared_ptr<ZEV::AbortOperationCheck> abort_ =
      boost::make_shared<ZEV::AbortOperationCheck>();
  std::vector<std::wstring> armed_;
};

}  // namespace ZEVTest
