// ctest-label: component
// The server mirror against the in-process reference server: full snapshot and change list
// agree, an unchanged revision writes nothing, deleted folders leave no rows behind, server-side
// operations are written back; sharing and read-only propagation on trees built here.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CallFrameworkFixture.h"
#include "TestClient.h"
#include "TestUploads.h"
#include "WorkspaceTestSession.h"
#include "foundation/Exceptions.h"
#include "foundation/IAbortOperationCheck.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SQLiteFileServerDatabase.h"
#include "serverapi/ServerFileHierarchy.h"
#include "serverapi/ServerFileManager.h"
#include "serverapi/WorkspaceServerAPI.h"
#include "support/WideText.h"

namespace ZEVTest {
namespace {

using ZEV::FileInformation;
using ZEV::FolderInformation;
using ZEV::ServerFileManager;
using ZEV::WorkspaceFolderChanges;
using Entry = ServerFileManager::Entry;

// A database file in a folder of the running test's own: the temporary home lives as long as
// the program, so files of earlier tests are still there.
std::wstring AdminPath(const std::wstring& name) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::wstring folder = ZEV::IConfiguration::RawFactory()->GetWorkspaceAdminFolderspec() +
                              L"/" + ZEV::UTF8ToWide(test->test_suite_name()) + L"." +
                              ZEV::UTF8ToWide(test->name());
  std::filesystem::create_directories(ZEV::WideToUTF8(folder));
  return folder + L"/" + name;
}

// Row count of a table, read through a connection of its own.
int CountRows(const std::wstring& databasePath, const char* table) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(ZEV::WideToUTF8(databasePath).c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
  const int count = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

// The mirror as text, walked from the root: one line per folder and file with the fields the
// synchronisation reads. Also counts what the walk reached, to find rows no walk reaches.
struct MirrorDump {
  std::wstring text;
  int folders = 0;
  int files = 0;
};

void DumpFolder(ZEV::SQLiteFileServerDatabase& db, const FolderInformation& folder,
                const std::wstring& indent, MirrorDump& dump) {
  std::wostringstream line;
  line << indent << L"D " << folder.GetFolderID() << L" '" << folder.GetFolderName() << L"' parent="
       << folder.GetParentFolderID() << L" ro=" << folder.IsReadOnly() << L" type="
       << folder.GetFolderType() << L" shared=" << folder.GetSharedFlag() << L"\n";
  dump.text += line.str();
  ++dump.folders;
  std::vector<FileInformation> files;
  db.GetFilesInFolder(folder.GetFolderID(), files);
  std::map<std::wstring, std::wstring> sortedFiles;
  for (const FileInformation& file : files) {
    std::wostringstream fileLine;
    fileLine << indent << L"  F " << file.GetFileID() << L" '" << file.GetFileName() << L"' size="
             << file.GetFileSize() << L" version=" << file.GetContentVersion() << L" md5="
             << file.GetExtendedProperty(ZEV::MD5HASH_PROPERTY) << L"\n";
    sortedFiles[file.GetFileID()] = fileLine.str();
  }
  for (const auto& item : sortedFiles) {
    dump.text += item.second;
    ++dump.files;
  }
  std::vector<FolderInformation> children;
  db.GetChildFolders(folder.GetFolderID(), children);
  std::map<std::wstring, FolderInformation> sortedChildren;
  for (const FolderInformation& child : children) {
    sortedChildren[child.GetFolderID()] = child;
  }
  for (const auto& item : sortedChildren) {
    DumpFolder(db, item.second, indent + L"  ", dump);
  }
}

MirrorDump Dump(const std::wstring& databasePath) {
  ZEV::SQLiteFileServerDatabase db(databasePath);
  MirrorDump dump;
  FolderInformation root;
  if (db.GetRootFolderInformation(root)) {
    DumpFolder(db, root, L"", dump);
  }
  dump.text += L"revision " + db.GetWorkspaceUpdateVersion() + L"\n";
  return dump;
}

// Every row of the mirror is reachable from its root.
void ExpectNoOrphans(const std::wstring& databasePath) {
  const MirrorDump dump = Dump(databasePath);
  EXPECT_EQ(CountRows(databasePath, "Folders"), dump.folders) << dump.text;
  EXPECT_EQ(CountRows(databasePath, "Files"), dump.files) << dump.text;
}

class AbortAfter : public ZEV::IAbortOperationCheck {
 public:
  explicit AbortAfter(int allowed) : allowed_(allowed) {}
  bool IsAborted() override { return allowed_-- <= 0; }

 private:
  int allowed_;
};

class ServerModelTest : public CallFrameworkFixture {
 protected:
  void SetUp() override {
    CallFrameworkFixture::SetUp();
    const auto config = ZEV::IConfiguration::RawFactory();
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceUserFolderspec()));
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceAdminFolderspec()));
    workspace_.reset(new WorkspaceTestSession(session_));
    api_.reset(new ZEV::WorkspaceServerAPI(workspace_));
    client_.reset(new ZEVRefTest::TestClient(*server_));
    ASSERT_FALSE(client_->SignIn(kUser, kPassword).empty());
  }

  std::wstring Upload(const std::wstring& folderId, const std::string& name,
                      const std::string& bytes) {
    const ZEVRefTest::Tree file =
        ZEVRefTest::UploadNewFile(*client_, ZEV::WideToUTF8(folderId), name, bytes);
    return W(file.get<std::string>("<xmlattr>.id", ""));
  }
  static FolderInformation Folder(const std::wstring& id) {
    FolderInformation folder;
    folder.SetFolderID(id);
    return folder;
  }
  static FileInformation File(const std::wstring& id) {
    FileInformation file;
    file.SetFileID(id);
    return file;
  }
  std::wstring ServerRevision() const { return std::to_wstring(server_->WorkspaceRevision(kUser)); }

  boost::shared_ptr<WorkspaceTestSession> workspace_;
  std::unique_ptr<ZEV::WorkspaceServerAPI> api_;
  std::unique_ptr<ZEVRefTest::TestClient> client_;
};

TEST_F(ServerModelTest, ChangeListAndSnapshotGiveTheSameMirror) {
  const std::wstring deltaPath = AdminPath(L"delta-server.db");
  const std::wstring snapshotPath = AdminPath(L"snapshot-server.db");
  ServerFileManager delta(deltaPath, workspace_);

  // First state, taken by the change-list mirror: with no stored revision it snapshots.
  const FolderInformation root = Folder(L"0");
  const FolderInformation docs = api_->CreateFolder(root, L"Docs");
  const FolderInformation inner = api_->CreateFolder(docs, L"Inner");
  const FolderInformation old = api_->CreateFolder(root, L"Old");
  const FolderInformation oldChild = api_->CreateFolder(old, L"Below");
  const FolderInformation moving = api_->CreateFolder(root, L"Moving");
  const FolderInformation intoOld = api_->CreateFolder(root, L"IntoOld");
  const FolderInformation leaving = api_->CreateFolder(oldChild, L"Leaving");
  const FolderInformation leavingSub = api_->CreateFolder(leaving, L"LeavingSub");
  Upload(leaving.GetFolderID(), "kept.txt", "in a folder moved out before the delete");
  Upload(leavingSub.GetFolderID(), "lower.txt", "one level further down");
  Upload(L"0", "top.txt", "top");
  const std::wstring strayId = Upload(docs.GetFolderID(), "stray.txt", "moved, then deleted");
  const std::wstring noteId = Upload(docs.GetFolderID(), "note.md", "note");
  const std::wstring goneId = Upload(inner.GetFolderID(), "gone.txt", "gone");
  Upload(oldChild.GetFolderID(), "deep.txt", "deep");
  Upload(L"0", "Desktop.INI", "hidden");
  const FolderInformation hidden = api_->CreateFolder(root, L".hidden");
  Upload(hidden.GetFolderID(), "inside.txt", "inside");
  EXPECT_TRUE(delta.Update(nullptr, true));
  EXPECT_EQ(Dump(deltaPath).text.find(L"Desktop.INI"), std::wstring::npos);
  EXPECT_EQ(Dump(deltaPath).text.find(L"inside.txt"), std::wstring::npos);

  // Changes of every kind, then one change list. Items moved into a folder before it is
  // deleted stand elsewhere in the mirror; a folder moved out of it keeps what it holds, which
  // the change list does not repeat.
  api_->MoveFolder(leaving, root);
  api_->MoveServerFile(File(strayId), old);
  api_->MoveFolder(intoOld, oldChild);
  api_->DeleteFolder(old);
  api_->DeleteServerFile(File(goneId));
  api_->RenameServerFile(File(noteId), L"renamed.md");
  api_->MoveFolder(moving, docs);
  api_->RenameFolder(inner, L"Inner2");
  const FolderInformation fresh = api_->CreateFolder(inner, L"Fresh");
  Upload(fresh.GetFolderID(), "new.bin", "new bytes");
  EXPECT_TRUE(delta.Update(nullptr, true));

  ServerFileManager snapshot(snapshotPath, workspace_);
  EXPECT_TRUE(snapshot.Update(nullptr, false));

  const MirrorDump byDelta = Dump(deltaPath);
  EXPECT_EQ(byDelta.text, Dump(snapshotPath).text);
  EXPECT_NE(byDelta.text.find(L"revision " + ServerRevision()), std::wstring::npos);
  EXPECT_EQ(byDelta.text.find(L"Below"), std::wstring::npos);
  EXPECT_EQ(byDelta.text.find(L"deep.txt"), std::wstring::npos);
  EXPECT_EQ(byDelta.text.find(L"stray.txt"), std::wstring::npos);
  EXPECT_EQ(byDelta.text.find(L"IntoOld"), std::wstring::npos);
  for (const wchar_t* kept : {L"Leaving", L"LeavingSub", L"kept.txt", L"lower.txt"}) {
    EXPECT_NE(byDelta.text.find(kept), std::wstring::npos) << kept << "\n" << byDelta.text;
  }
  ExpectNoOrphans(deltaPath);
  ExpectNoOrphans(snapshotPath);
}

TEST_F(ServerModelTest, DeletedFolderTakesItsMirroredSubtree) {
  const std::wstring path = AdminPath(L"server.db");
  ServerFileManager manager(path, workspace_);
  const FolderInformation a = api_->CreateFolder(Folder(L"0"), L"A");
  const FolderInformation b = api_->CreateFolder(a, L"B");
  const FolderInformation c = api_->CreateFolder(b, L"C");
  Upload(a.GetFolderID(), "a.txt", "a");
  Upload(c.GetFolderID(), "c.txt", "c");
  Upload(L"0", "keep.txt", "keep");
  ASSERT_TRUE(manager.Update(nullptr, true));
  ASSERT_EQ(CountRows(path, "Folders"), 4);
  ASSERT_EQ(CountRows(path, "Files"), 3);

  api_->DeleteFolder(a);
  ASSERT_TRUE(manager.Update(nullptr, true));
  EXPECT_EQ(CountRows(path, "Folders"), 1);
  EXPECT_EQ(CountRows(path, "Files"), 1);
  ExpectNoOrphans(path);

  // A deleted entry alone (no children listed) still takes the rows below it.
  const FolderInformation d = api_->CreateFolder(Folder(L"0"), L"D");
  const FolderInformation e = api_->CreateFolder(d, L"E");
  Upload(e.GetFolderID(), "e.txt", "e");
  ASSERT_TRUE(manager.Update(nullptr, true));
  Entry gone(new WorkspaceFolderChanges);
  gone->Deleted = true;
  gone->Folder = d;
  manager.ApplyChanges(gone);
  ExpectNoOrphans(path);
  EXPECT_EQ(Dump(path).text.find(L"e.txt"), std::wstring::npos);
}

// The server moves a folder out of a folder and then deletes that one; the change list reports
// the moved folder with none of what it holds (unchanged) and may list the deleted folder first.
// What the moved folder holds stays in the mirror.
TEST_F(ServerModelTest, FolderMovedOutOfADeletedFolderKeepsWhatItHolds) {
  const std::wstring path = AdminPath(L"server.db");
  ServerFileManager manager(path, workspace_);
  const FolderInformation root = Folder(L"0");
  const FolderInformation old = api_->CreateFolder(root, L"Old");
  const FolderInformation out = api_->CreateFolder(old, L"Out");
  const FolderInformation sub = api_->CreateFolder(out, L"Sub");
  Upload(out.GetFolderID(), "kept.txt", "kept");
  Upload(sub.GetFolderID(), "deep.txt", "deep");
  ASSERT_TRUE(manager.Update(nullptr, true));

  const FolderInformation moved = api_->MoveFolder(out, root);
  api_->DeleteFolder(old);
  Entry changes(new WorkspaceFolderChanges);
  changes->Folder = api_->GetWorkspaceContents()->Folder;
  Entry gone(new WorkspaceFolderChanges);
  gone->Deleted = true;
  gone->Folder = old;
  Entry standing(new WorkspaceFolderChanges);
  standing->Folder = moved;
  changes->ChildChanges = {gone, standing};
  manager.ApplyChanges(changes);

  const MirrorDump dump = Dump(path);
  for (const wchar_t* kept : {L"Out", L"Sub", L"kept.txt", L"deep.txt"}) {
    EXPECT_NE(dump.text.find(kept), std::wstring::npos) << kept << "\n" << dump.text;
  }
  EXPECT_EQ(dump.text.find(L"Old"), std::wstring::npos) << dump.text;
  ExpectNoOrphans(path);
}

// Names starting with "." are not synchronised: an item the server moves into such a folder,
// or renames to such a name, leaves the mirror as if deleted, just as a fresh snapshot has it.
TEST_F(ServerModelTest, ItemsMovedOrRenamedOutOfSightLeaveTheMirror) {
  const std::wstring deltaPath = AdminPath(L"delta-server.db");
  ServerFileManager delta(deltaPath, workspace_);
  const FolderInformation root = Folder(L"0");
  const FolderInformation docs = api_->CreateFolder(root, L"Docs");
  const FolderInformation sub = api_->CreateFolder(docs, L"Sub");
  const FolderInformation renamed = api_->CreateFolder(root, L"Renamed");
  const FolderInformation hidden = api_->CreateFolder(root, L".hidden");
  const std::wstring movedId = Upload(docs.GetFolderID(), "moved.txt", "moved into .hidden");
  const std::wstring dottedId = Upload(docs.GetFolderID(), "dotted.txt", "renamed to .dotted");
  Upload(sub.GetFolderID(), "in-sub.txt", "in a folder moved into .hidden");
  Upload(renamed.GetFolderID(), "in-renamed.txt", "in a folder renamed to .renamed");
  Upload(docs.GetFolderID(), "stays.txt", "stays");
  ASSERT_TRUE(delta.Update(nullptr, true));

  api_->MoveServerFile(File(movedId), hidden);
  api_->MoveFolder(sub, hidden);
  api_->RenameServerFile(File(dottedId), L".dotted.txt");
  api_->RenameFolder(renamed, L".renamed");
  ASSERT_TRUE(delta.Update(nullptr, true));

  ServerFileManager snapshot(AdminPath(L"snapshot-server.db"), workspace_);
  ASSERT_TRUE(snapshot.Update(nullptr, false));
  const MirrorDump byDelta = Dump(deltaPath);
  EXPECT_EQ(byDelta.text, Dump(AdminPath(L"snapshot-server.db")).text);
  for (const wchar_t* gone :
       {L"moved.txt", L"Sub", L"in-sub.txt", L"dotted.txt", L"Renamed", L"in-renamed.txt"}) {
    EXPECT_EQ(byDelta.text.find(gone), std::wstring::npos) << gone << "\n" << byDelta.text;
  }
  EXPECT_NE(byDelta.text.find(L"stays.txt"), std::wstring::npos);
  ExpectNoOrphans(deltaPath);
}

TEST_F(ServerModelTest, UnchangedRevisionLeavesTheMirrorUntouched) {
  const std::wstring path = AdminPath(L"server.db");
  ServerFileManager manager(path, workspace_);
  const FolderInformation docs = api_->CreateFolder(Folder(L"0"), L"Docs");
  Upload(docs.GetFolderID(), "a.txt", "a");
  ASSERT_TRUE(manager.Update(nullptr, true));

  // A local mark the server knows nothing of: any rewrite would replace it.
  {
    ZEV::SQLiteFileServerDatabase db(path);
    FolderInformation marked;
    ASSERT_TRUE(db.GetFolderInformation(docs.GetFolderID(), marked));
    marked.SetFolderName(L"Marked");
    db.UpdateFolder(marked);
  }
  const MirrorDump before = Dump(path);
  EXPECT_FALSE(manager.Update(nullptr, true));  // the server answers 304
  EXPECT_EQ(Dump(path).text, before.text);

  // Without deltas the mirror is always rewritten.
  EXPECT_TRUE(manager.Update(nullptr, false));
  EXPECT_EQ(Dump(path).text.find(L"Marked"), std::wstring::npos);
}

TEST_F(ServerModelTest, FailedOrAbortedFetchWritesNothing) {
  const std::wstring path = AdminPath(L"server.db");
  ServerFileManager manager(path, workspace_);
  const FolderInformation a = api_->CreateFolder(Folder(L"0"), L"A");
  api_->CreateFolder(a, L"B");
  ASSERT_TRUE(manager.Update(nullptr, false));
  const MirrorDump before = Dump(path);

  api_->CreateFolder(a, L"C");
  AbortAfter abort(2);  // the root and A are read, then the walk stops
  EXPECT_THROW(manager.Update(&abort, false), ZEV::OperationAbortedException);
  EXPECT_EQ(Dump(path).text, before.text);

  // A stored revision the server does not know: the refusal passes out, nothing written.
  {
    ZEV::SQLiteFileServerDatabase db(path);
    db.SetWorkspaceUpdateVersion(L"999999");
  }
  EXPECT_THROW(manager.Update(nullptr, true), ZEV::ServerException);
  EXPECT_NE(Dump(path).text.find(L"revision 999999"), std::wstring::npos);
}

// A tree whose folders list one another, or one folder twice, is an answer no server should
// give: following it would never end (or fetch a folder over and over). The snapshot refuses it
// before anything is written; once the server answers sanely, the next update goes through.
TEST_F(ServerModelTest, SnapshotRefusesFoldersListedTwiceOrInsideThemselves) {
  const std::wstring path = AdminPath(L"server.db");
  ServerFileManager manager(path, workspace_);
  const FolderInformation a = api_->CreateFolder(Folder(L"0"), L"A");
  const FolderInformation b = api_->CreateFolder(a, L"B");
  const FolderInformation c = api_->CreateFolder(b, L"C");
  ASSERT_TRUE(manager.Update(nullptr, false));
  const MirrorDump before = Dump(path);

  const auto id = [](const FolderInformation& folder) { return ZEV::WideToUTF8(folder.GetFolderID()); };
  const auto contents = [&](const FolderInformation& folder) {
    auto answer = client_->Get("/folders/" + id(folder) + "/contents");
    EXPECT_TRUE(answer && answer->status == 200);
    return answer ? answer->body : std::string();
  };
  // A's answer (which lists B) told as the answer of another folder.
  const auto aContentsAs = [&](const FolderInformation& folder) {
    std::string body = contents(a);
    const std::string from = "id=\"" + id(a) + "\"";
    body.replace(body.find(from), from.size(), "id=\"" + id(folder) + "\"");
    return body;
  };
  std::string twice = contents(a);
  const std::size_t element = twice.find("<folder id=\"" + id(b) + "\"");
  const std::size_t end = twice.find("</folder>", element) + 9;
  twice.insert(end, twice.substr(element, end - element));

  struct Case {
    const char* label;
    FolderInformation answered;  // the folder whose contents the server misreports
    std::string body;
  };
  const Case cases[] = {
      {"a folder inside itself", b, aContentsAs(b)},
      {"a folder inside its own subfolder", c, aContentsAs(c)},
      {"a folder listed twice", a, twice},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    server_->Faults().Add(ZEVRef::FaultInjector::Rule::Answer(
        "/folders/" + id(row.answered) + "/contents", row.body, 50, "GET"));
    EXPECT_THROW(manager.Update(nullptr, false), ZEV::UnexpectedServerResponseException);
    EXPECT_EQ(Dump(path).text, before.text);
    server_->Faults().Clear();
    EXPECT_TRUE(manager.Update(nullptr, false));
    EXPECT_EQ(Dump(path).text, before.text);
  }
}

// A snapshot lists several folders at once: the tree it builds is the one a folder-by-folder
// listing builds, whatever the number in flight, and one folder's failed listing anywhere in the
// tree fails the whole update before anything is written.
TEST_F(ServerModelTest, SnapshotListingFoldersAtOnceBuildsTheSameTree) {
  const FolderInformation root = Folder(L"0");
  std::vector<FolderInformation> deepest;
  for (int i = 0; i < 6; ++i) {
    const FolderInformation top = api_->CreateFolder(root, L"Top" + std::to_wstring(i));
    Upload(top.GetFolderID(), "t" + std::to_string(i) + ".txt", "top " + std::to_string(i));
    for (int j = 0; j < 3; ++j) {
      const FolderInformation middle = api_->CreateFolder(top, L"Mid" + std::to_wstring(j));
      const FolderInformation low = api_->CreateFolder(middle, L"Low");
      Upload(low.GetFolderID(), "deep.txt", "deep " + std::to_string(i) + std::to_string(j));
      deepest.push_back(low);
    }
  }
  const std::wstring deltaPath = AdminPath(L"delta-server.db");
  ServerFileManager delta(deltaPath, workspace_);

  for (const wchar_t* inFlight : {L"", L"1", L"16"}) {
    SCOPED_TRACE(ZEV::WideToUTF8(std::wstring(L"ListingsInFlight=") + inFlight));
    ASSERT_TRUE(delta.Update(nullptr, true));
    const MirrorDump expected = Dump(deltaPath);
    EXPECT_GE(expected.folders, 1 + 6 * 7);
    ASSERT_TRUE(ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kListingsInFlight,
                                                          std::wstring(inFlight)));
    const std::wstring path = AdminPath(std::wstring(L"snapshot") + inFlight + L"-server.db");
    ServerFileManager snapshot(path, workspace_);
    EXPECT_TRUE(snapshot.Update(nullptr, false));
    EXPECT_EQ(Dump(path).text, expected.text);
    ExpectNoOrphans(path);

    const std::string failing = "/folders/" + ZEV::WideToUTF8(deepest[10].GetFolderID());
    server_->Faults().Add(ZEVRef::FaultInjector::Rule::Status(failing, 500, 100, "GET"));
    api_->CreateFolder(deepest[0], std::wstring(L"Later") + inFlight);
    EXPECT_THROW(snapshot.Update(nullptr, false), ZEV::ServerException);
    server_->Faults().Clear();
    EXPECT_EQ(Dump(path).text, expected.text);
  }
  ASSERT_TRUE(
      ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kListingsInFlight, std::wstring()));
}

TEST_F(ServerModelTest, ServerSideOperationsAreWrittenBack) {
  const std::wstring path = AdminPath(L"server.db");
  ZEV::ServerFileHierarchy hierarchy(path, workspace_);
  const std::wstring fileId = Upload(L"0", "a.txt", "a bytes");
  ASSERT_TRUE(hierarchy.Update(nullptr, true));
  const FolderInformation root = hierarchy.GetTopLevelFolder();
  EXPECT_EQ(root.GetFolderID(), L"0");

  const FolderInformation docs = hierarchy.CreateFolder(root, L"Docs");
  const FolderInformation sub = hierarchy.CreateFolder(root, L"Sub");
  FolderInformation moved = hierarchy.MoveFolder(sub, docs);
  moved = hierarchy.RenameFolder(moved, L"Sub2");
  FileInformation file;
  ASSERT_TRUE(hierarchy.GetFileInformation(root, L"a.txt", file));
  EXPECT_FALSE(hierarchy.GetFileMD5Hash(file).empty());
  file = hierarchy.Move(file, moved);
  file = hierarchy.Rename(file, L"b.txt");

  // Read back as written, and as the server now has it.
  std::vector<FolderInformation> children;
  hierarchy.GetSubfolders(docs, children);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].GetFolderName(), L"Sub2");
  std::vector<FileInformation> files;
  hierarchy.GetFiles(moved, files);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].GetFileName(), L"b.txt");
  // Names clash as on the server: without regard to letter case, files and
  // folders alike.
  const struct {
    const FolderInformation& folder;
    const wchar_t* name;
    bool unique;
  } kNames[] = {
      {moved, L"b.txt", false}, {moved, L"B.TXT", false}, {moved, L"c.txt", true},
      {root, L"Docs", false},   {root, L"dOCS", false},   {root, L"Docs2", true},
      {docs, L"SUB2", false},   {docs, L"b.txt", true},
  };
  for (const auto& row : kNames) {
    EXPECT_EQ(hierarchy.IsUniqueName(row.folder, row.name), row.unique) << row.name;
  }

  const std::wstring written = Dump(path).text;
  ServerFileManager fresh(AdminPath(L"fresh.db"), workspace_);
  fresh.Update(nullptr, false);
  const std::wstring fromServer = Dump(AdminPath(L"fresh.db")).text;
  // Same tree apart from the revision line, which only Update stores.
  EXPECT_EQ(written.substr(0, written.rfind(L"revision")),
            fromServer.substr(0, fromServer.rfind(L"revision")));

  hierarchy.Delete(file);
  hierarchy.DeleteFolder(docs);
  EXPECT_EQ(CountRows(path, "Files"), 0);
  EXPECT_EQ(CountRows(path, "Folders"), 1);

  // A failed request writes nothing.
  EXPECT_ANY_THROW(hierarchy.RenameFolder(docs, L"Again"));
  EXPECT_EQ(CountRows(path, "Folders"), 1);
}

// A file delete meets a server that no longer holds the file: gone with a folder this client
// deleted (the server had moved it there), or deleted by another client meanwhile. Either way
// the delete is done; only the first needs no request at all.
TEST_F(ServerModelTest, DeletingAFileAlreadyGoneSucceeds) {
  const std::wstring path = AdminPath(L"server.db");
  ZEV::ServerFileHierarchy hierarchy(path, workspace_);
  const FolderInformation root = Folder(L"0");
  const FolderInformation target = api_->CreateFolder(root, L"Target");
  const std::wstring movedId = Upload(L"0", "moved.txt", "moved into Target by the server");
  const std::wstring raceId = Upload(L"0", "raced.txt", "deleted by another client");
  Upload(L"0", "keep.txt", "keep");
  api_->MoveServerFile(File(movedId), target);
  ASSERT_TRUE(hierarchy.Update(nullptr, true));
  FileInformation moved;
  FileInformation raced;
  ASSERT_TRUE(hierarchy.GetFileInformation(target, L"moved.txt", moved));
  ASSERT_TRUE(hierarchy.GetFileInformation(root, L"raced.txt", raced));

  hierarchy.DeleteFolder(target);
  session_->sends = 0;
  EXPECT_NO_THROW(hierarchy.Delete(moved));
  EXPECT_EQ(session_->sends.load(), 0);

  api_->DeleteServerFile(File(raceId));
  EXPECT_NO_THROW(hierarchy.Delete(raced));
  EXPECT_EQ(CountRows(path, "Files"), 1);

  // Any other refusal still reaches the caller.
  server_->Faults().Add(ZEVRef::FaultInjector::Rule::Status("/files/", 500, 1, "DELETE"));
  FileInformation keep;
  ASSERT_TRUE(hierarchy.GetFileInformation(root, L"keep.txt", keep));
  EXPECT_THROW(hierarchy.Delete(keep), ZEV::ServerException);
  EXPECT_EQ(CountRows(path, "Files"), 1);
}

TEST_F(ServerModelTest, LocalOnlyOperationsAreRefused) {
  ZEV::ServerFileHierarchy hierarchy(AdminPath(L"server.db"), workspace_);
  const FolderInformation folder = Folder(L"1");
  EXPECT_THROW(hierarchy.RemoveFolder(folder, folder), ZEV::MethodNotSupportedException);
  EXPECT_THROW(hierarchy.SetFolderReadOnly(folder, true), ZEV::MethodNotSupportedException);
  FileInformation file = File(L"f1");
  file.SetFileName(L"x");
  EXPECT_EQ(hierarchy.SetCapabilities(file, 1).GetFileName(), L"x");
  EXPECT_FALSE(hierarchy.IsFileBusy(file));
  EXPECT_EQ(hierarchy.GetFileMD5Hash(file), L"");
}

// ---- Sharing and read-only propagation on trees built here -------------------------------

Entry MakeEntry(const std::wstring& id, const std::wstring& parent, const std::wstring& name,
                FolderInformation::Type type = FolderInformation::Private, bool readOnly = false) {
  Entry entry(new WorkspaceFolderChanges);
  entry->Folder.SetFolderID(id);
  entry->Folder.SetParentFolderID(parent);
  entry->Folder.SetFolderName(name);
  entry->Folder.SetFolderType(type);
  entry->Folder.SetReadOnly(readOnly);
  entry->Folder.SetFolderVersionID(L"1");
  return entry;
}

class PropagationTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(
        ZEV::WideToUTF8(ZEV::IConfiguration::RawFactory()->GetWorkspaceAdminFolderspec()));
    path_ = AdminPath(L"server.db");
    manager_.reset(new ServerFileManager(path_, nullptr));
  }
  FolderInformation Stored(const std::wstring& id) {
    ZEV::SQLiteFileServerDatabase db(path_);
    FolderInformation folder;
    EXPECT_TRUE(db.GetFolderInformation(id, folder)) << id;
    return folder;
  }

  ScopedTestAppManager appManager_;
  std::wstring path_;
  std::unique_ptr<ServerFileManager> manager_;
};

TEST_F(PropagationTest, SharingFlagsFollowTheTree) {
  // Root > P (private) > S (shared) > T (private) > U; root > Q (private, nothing shared).
  Entry root = MakeEntry(L"0", L"", L"Tarnwick");
  root->Folder.SetSharedFlag(FolderInformation::ChildShared);
  Entry p = MakeEntry(L"p", L"0", L"P");
  Entry s = MakeEntry(L"s", L"p", L"S", FolderInformation::Shared);
  Entry t = MakeEntry(L"t", L"s", L"T");
  Entry u = MakeEntry(L"u", L"t", L"U");
  Entry q = MakeEntry(L"q", L"0", L"Q");
  Entry deletedBelowS = MakeEntry(L"x", L"s", L"X");
  deletedBelowS->Deleted = true;
  t->ChildChanges.push_back(u);
  s->ChildChanges = {t, deletedBelowS};
  p->ChildChanges.push_back(s);
  root->ChildChanges = {p, q};

  manager_->ProcessChanges(root);
  EXPECT_EQ(root->Folder.GetSharedFlag(), FolderInformation::ChildShared);  // root untouched
  EXPECT_EQ(p->Folder.GetSharedFlag(), FolderInformation::ChildShared);
  EXPECT_EQ(s->Folder.GetSharedFlag(), FolderInformation::TopLevelShared);
  EXPECT_EQ(t->Folder.GetFolderType(), FolderInformation::Shared);
  EXPECT_EQ(t->Folder.GetSharedFlag(), FolderInformation::ParentShared);
  EXPECT_EQ(u->Folder.GetFolderType(), FolderInformation::Shared);
  EXPECT_EQ(u->Folder.GetSharedFlag(), FolderInformation::ParentShared);
  EXPECT_EQ(q->Folder.GetSharedFlag(), FolderInformation::NotShared);
  EXPECT_EQ(deletedBelowS->Folder.GetFolderType(), FolderInformation::Private);

  // The flags reach the mirror as stored columns.
  manager_->ApplyChanges(root);
  EXPECT_EQ(Stored(L"u").GetSharedFlag(), FolderInformation::ParentShared);
  EXPECT_EQ(Stored(L"u").GetExtendedProperty(ZEV::FOLDER_TYPE_PROPERTY), L"shared");
  EXPECT_EQ(Stored(L"p").GetSharedFlag(), FolderInformation::ChildShared);
}

TEST_F(PropagationTest, ReadOnlyChangeReachesTheWholeMirroredSubtree) {
  // Mirror: root > Alpha > Beta > Gamma, all writable; root > Other > Inside read-only.
  {
    Entry root = MakeEntry(L"0", L"", L"Tarnwick");
    Entry alpha = MakeEntry(L"a", L"0", L"Alpha");
    Entry beta = MakeEntry(L"b", L"a", L"Beta");
    Entry gamma = MakeEntry(L"g", L"b", L"Gamma");
    gamma->Folder.SetFolderSize(L"77");
    Entry other = MakeEntry(L"o", L"0", L"Other", FolderInformation::Private, true);
    Entry inside = MakeEntry(L"i", L"o", L"Inside", FolderInformation::Private, true);
    beta->ChildChanges.push_back(gamma);
    alpha->ChildChanges.push_back(beta);
    other->ChildChanges.push_back(inside);
    root->ChildChanges = {alpha, other};
    manager_->ApplyChanges(root);
  }

  // A change list that reports Alpha only, now read-only, and Other again unchanged, plus a
  // folder the mirror does not know yet.
  Entry changes = MakeEntry(L"0", L"", L"Tarnwick");
  changes->Folder.SetFolderVersionID(L"2");
  Entry alpha = MakeEntry(L"a", L"0", L"Alpha", FolderInformation::Private, true);
  Entry other = MakeEntry(L"o", L"0", L"Other", FolderInformation::Private, true);
  Entry brandNew = MakeEntry(L"n", L"a", L"New");
  alpha->ChildChanges.push_back(brandNew);
  changes->ChildChanges = {alpha, other};
  manager_->ProcessDeltaFoldersForPermissionChanges(changes);

  // The unknown folder stays first; the mirrored subtree follows.
  ASSERT_EQ(alpha->ChildChanges.size(), 2u);
  EXPECT_EQ(alpha->ChildChanges[0]->Folder.GetFolderID(), L"n");
  EXPECT_FALSE(alpha->ChildChanges[0]->Folder.IsReadOnly());
  EXPECT_EQ(alpha->ChildChanges[1]->Folder.GetFolderID(), L"b");

  manager_->ApplyChanges(changes);
  EXPECT_TRUE(Stored(L"a").IsReadOnly());
  EXPECT_TRUE(Stored(L"b").IsReadOnly());
  const FolderInformation gamma = Stored(L"g");
  EXPECT_TRUE(gamma.IsReadOnly());
  EXPECT_EQ(gamma.GetFolderSize(), L"77");  // otherwise the mirror's record
  EXPECT_EQ(gamma.GetFolderName(), L"Gamma");
  EXPECT_TRUE(Stored(L"i").IsReadOnly());  // unchanged parent: left as it was

  // Back to writable: the subtree follows again.
  Entry again = MakeEntry(L"0", L"", L"Tarnwick");
  Entry writable = MakeEntry(L"a", L"0", L"Alpha");
  again->ChildChanges.push_back(writable);
  manager_->ProcessDeltaFoldersForPermissionChanges(again);
  manager_->ApplyChanges(again);
  EXPECT_FALSE(Stored(L"g").IsReadOnly());
  EXPECT_FALSE(Stored(L"b").IsReadOnly());
}

TEST_F(PropagationTest, FolderReportedElsewhereKeepsItsReportedPlace) {
  // Mirror: root > Z > A > Deep, and Z > Gone.
  {
    Entry root = MakeEntry(L"0", L"", L"Tarnwick");
    Entry z = MakeEntry(L"z", L"0", L"Z");
    Entry a = MakeEntry(L"a", L"z", L"A");
    Entry deep = MakeEntry(L"d", L"a", L"Deep");
    Entry gone = MakeEntry(L"x", L"z", L"Gone");
    a->ChildChanges.push_back(deep);
    z->ChildChanges = {a, gone};
    root->ChildChanges.push_back(z);
    manager_->ApplyChanges(root);
  }

  // A moved to the top and Gone deleted, both reported before Z, which the change list reports
  // too (read-only now). Z's mirrored children must not bring back where they were.
  Entry changes = MakeEntry(L"0", L"", L"Tarnwick");
  Entry movedA = MakeEntry(L"a", L"0", L"A");
  Entry deletedGone = MakeEntry(L"x", L"z", L"Gone");
  deletedGone->Deleted = true;
  Entry z = MakeEntry(L"z", L"0", L"Z", FolderInformation::Private, true);
  changes->ChildChanges = {movedA, deletedGone, z};
  manager_->ProcessDeltaFoldersForPermissionChanges(changes);
  manager_->ApplyChanges(changes);

  EXPECT_EQ(Stored(L"a").GetParentFolderID(), L"0");
  EXPECT_FALSE(Stored(L"a").IsReadOnly());
  EXPECT_EQ(Stored(L"d").GetParentFolderID(), L"a");
  EXPECT_TRUE(Stored(L"z").IsReadOnly());
  ZEV::SQLiteFileServerDatabase db(path_);
  FolderInformation none;
  EXPECT_FALSE(db.GetFolderInformation(L"x", none));
}

}  // namespace
}  // namespace ZEVTest
