// ctest-label: component
#include <gtest/gtest.h>

#include "localdb/DatabaseTestSupport.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/RecordTestSupport.h"
#include "localdb/SQLiteFileServerDatabase.h"

namespace {

using ZEV::FileInformation;
using ZEV::FolderInformation;
using ZEVTest::MakeFile;
using ZEVTest::MakeFolder;
using ZEVTest::RawConnection;
using ServerDatabase = ZEV::SQLiteFileServerDatabase;
using ServerDatabaseTest = ZEVTest::DatabaseFileTest<ServerDatabase>;

// root/a/b/c with one file per folder, and root/side.
void WriteTree(ServerDatabase& db, const std::wstring& prefix) {
  // One transaction covers all five folders and three files. When the caller already holds a
  // transaction, as the snapshot test does, the commit below must not make the rows final: the
  // outer one still decides.
  ZEV::DatabaseTransaction transaction(&db);
  db.CreateFolder(MakeFolder(prefix + L"root", L"", L"workspace"));
  // The parent moves down one level on each turn, so a lies under root, b under a and c under b.
  // The prefix goes into the IDs and not the names, which lets two trees be told apart by ID
  // alone.
  std::wstring parent = prefix + L"root";
  for (const wchar_t* name : {L"a", L"b", L"c"}) {
    const std::wstring id = prefix + name;
    db.CreateFolder(MakeFolder(id, parent, name));
    db.CreateNewFile(MakeFile(id + L"-file", id, L"file in " + std::wstring(name)));
    parent = id;
  }
  db.CreateFolder(MakeFolder(prefix + L"side", prefix + L"root", L"side"));
  transaction.Commit();
}

TEST_F(ServerDatabaseTest, NewFileHasVersionsAndAnEmptyWorkspaceVersion) {
  auto db = Open();
  EXPECT_EQ(L"", db->GetWorkspaceUpdateVersion());
  // The ID is filled in beforehand to show that a failed lookup returns false and leaves the
  // caller's record as it was.
  FolderInformation root = MakeFolder(L"untouched", L"", L"x");
  EXPECT_FALSE(db->GetRootFolderInformation(root));
  EXPECT_EQ(L"untouched", root.GetFolderID());
  RawConnection raw(Path());
  // Folders and files have separate schema versions in the same database file, so a new file
  // carries two rows.
  EXPECT_EQ((std::vector<std::string>{"FILESERVERSYNCDB 2", "FOLDERSERVERSYNCDB 2"}),
            raw.Column("SELECT DatabaseName || ' ' || DatabaseVersion FROM SchemaVersion ORDER BY "
                       "DatabaseName"));
  // WAL mode is recorded in the database file, so a second connection sees it as well.
  EXPECT_EQ("wal", raw.Value("PRAGMA journal_mode"));
}

TEST_F(ServerDatabaseTest, SnapshotReplacementRolledBackKeepsTheOldMirror) {
  auto db = Open();
  WriteTree(*db, L"old-");
  db->SetWorkspaceUpdateVersion(L"rev-1");
  {
    // Leaving the scope without Commit() rolls back everything inside it: the clearing, the new
    // tree and the new version. A mirror and its version therefore change together or not at all.
    ZEV::DatabaseTransaction snapshot(db.get());
    db->Clear();
    WriteTree(*db, L"new-");
    db->SetWorkspaceUpdateVersion(L"rev-2");
    // The connection sees its own uncommitted write, although the value is gone again after the
    // rollback.
    EXPECT_EQ(L"rev-2", db->GetWorkspaceUpdateVersion());
    // The snapshot fails before its commit.
  }
  EXPECT_EQ(L"rev-1", db->GetWorkspaceUpdateVersion());
  FolderInformation root;
  ASSERT_TRUE(db->GetRootFolderInformation(root));
  EXPECT_EQ(L"old-root", root.GetFolderID());
  RawConnection raw(Path());
  // Five folders are root, a, b, c and side; the three files belong to a, b and c.
  EXPECT_EQ(5, raw.Count("Folders"));
  EXPECT_EQ(3, raw.Count("Files"));
  EXPECT_EQ("0", raw.Value("SELECT COUNT(*) FROM Folders WHERE FolderID LIKE 'new-%'"));

  {
    ZEV::DatabaseTransaction snapshot(db.get());
    db->Clear();
    WriteTree(*db, L"new-");
    db->SetWorkspaceUpdateVersion(L"rev-2");
    snapshot.Commit();
  }
  EXPECT_EQ(L"rev-2", db->GetWorkspaceUpdateVersion());
  EXPECT_EQ("0", raw.Value("SELECT COUNT(*) FROM Folders WHERE FolderID LIKE 'old-%'"));
  EXPECT_EQ(5, raw.Count("Folders"));

  // Clearing takes the update version along with the rows, so an empty mirror never claims to be
  // at rev-2.
  db->Clear();
  EXPECT_EQ(L"", db->GetWorkspaceUpdateVersion());
  EXPECT_EQ(0, raw.Count("Folders"));
  EXPECT_EQ(0, raw.Count("Files"));
}

// The mark that the server went back in time outlives the process and a cleared mirror, goes
// back with a rolled-back snapshot, and leaves the update version alone.
TEST_F(ServerDatabaseTest, RewoundMarkIsKeptUntilCleared) {
  {
    // The inner scope ends this database object before the second Open(), so the later checks read
    // the mark from the file and not from memory.
    auto db = Open();
    EXPECT_FALSE(db->IsWorkspaceRewound());
    {
      ZEV::DatabaseTransaction snapshot(db.get());
      db->SetWorkspaceRewound(true);
      // The snapshot fails before its commit.
    }
    EXPECT_FALSE(db->IsWorkspaceRewound());
    db->SetWorkspaceRewound(true);
    // The order matters: the mark is set first and has to survive the clearing, which does empty
    // the update version. The version is written afterwards for the same reason.
    db->Clear();
    db->SetWorkspaceUpdateVersion(L"4");
  }
  auto db = Open();
  EXPECT_TRUE(db->IsWorkspaceRewound());
  EXPECT_EQ(L"4", db->GetWorkspaceUpdateVersion());
  db->SetWorkspaceRewound(false);
  EXPECT_FALSE(db->IsWorkspaceRewound());
  EXPECT_EQ(L"4", db->GetWorkspaceUpdateVersion());
}

TEST_F(ServerDatabaseTest, CreatingAnExistingFolderKeepsItsSubtree) {
  auto db = Open();
  WriteTree(*db, L"");
  // The row for a already exists and has b and c below it. Removing a folder also removes its
  // contents, so replacing this row by a delete and an insert could take the subtree with it. The
  // new values have to be written in place.
  FolderInformation a = MakeFolder(L"a", L"root", L"a renamed");
  a.SetFolderType(FolderInformation::Shared);
  db->CreateFolder(a);
  FolderInformation b = MakeFolder(L"b", L"a", L"b renamed");
  // b exists and d does not, so these two calls cover both the update and the create branch.
  db->CreateOrUpdateFolder(b);
  db->CreateOrUpdateFolder(MakeFolder(L"d", L"c", L"d"));

  FolderInformation read;
  ASSERT_TRUE(db->GetFolderInformation(L"a", read));
  EXPECT_EQ(L"a renamed", read.GetFolderName());
  EXPECT_EQ(FolderInformation::Shared, read.GetFolderType());
  ASSERT_TRUE(db->GetFolderInformation(L"b", read));
  EXPECT_EQ(L"b renamed", read.GetFolderName());
  RawConnection raw(Path());
  // Five folders from the tree plus d make 6, and no file was lost.
  EXPECT_EQ(6, raw.Count("Folders"));
  EXPECT_EQ(3, raw.Count("Files"));
}

TEST_F(ServerDatabaseTest, RemovingTheRootEmptiesTheMirrorOnAnyConnection) {
  // SQLite keeps some settings per connection and not in the file, foreign key enforcement among
  // them. Removal must therefore work on a connection that did not create the schema.
  Open()->GetWorkspaceUpdateVersion();  // the creating connection comes and goes
  auto db = Open();
  WriteTree(*db, L"");
  // Only the root is named, yet all five folders and three files have to go.
  db->RemoveFolder(L"root");
  RawConnection raw(Path());
  EXPECT_EQ(0, raw.Count("Folders"));
  EXPECT_EQ(0, raw.Count("Files"));
}

TEST_F(ServerDatabaseTest, RecordsRoundTrip) {
  auto db = Open();
  FolderInformation folder = MakeFolder(L"it's", L"", L"Team's 100% folder");
  folder.SetFolderSize(L"123");
  folder.SetFolderTotalSize(L"456");
  folder.SetSharedFlag(FolderInformation::ParentShared);
  folder.SetOwningWorkspace(L"ws'1");
  folder.SetReadOnly(true);
  db->CreateFolder(folder);
  // A size of 2^40, or 1,099,511,627,776 bytes, does not fit in 32 bits, so any narrowing on the
  // way in or out would show.
  FileInformation file = MakeFile(L"f'1", L"it's", L"O'Brien.txt", 1ull << 40);
  file.SetExtendedProperty(ZEV::MD5HASH_PROPERTY, L"d41d8cd98f00b204e9800998ecf8427e");
  file.SetExtendedProperty(ZEV::STORAGEID_PROPERTY, L"s'1");
  file.SetCapabilities(1);
  file.SetFileUnivID(L"u'1");
  db->CreateNewFile(file);
  db->SetWorkspaceUpdateVersion(L"rev '7'");

  FolderInformation root;
  ASSERT_TRUE(db->GetRootFolderInformation(root));
  EXPECT_EQ(L"it's", root.GetFolderID());
  EXPECT_EQ(L"Team's 100% folder", root.GetFolderName());
  EXPECT_EQ(L"123", root.GetFolderSize());
  EXPECT_EQ(L"456", root.GetFolderTotalSize());
  EXPECT_EQ(FolderInformation::ParentShared, root.GetSharedFlag());
  EXPECT_EQ(L"ws'1", root.GetOwningWorkspace());
  EXPECT_TRUE(root.IsReadOnly());
  std::vector<FolderInformation> children;
  db->GetChildFolders(L"", children);
  ASSERT_EQ(1u, children.size());  // the root is the child of the empty ID

  FileInformation read;
  // This lookup goes by the containing folder and the file name, not by file ID.
  ASSERT_TRUE(db->GetFileInformation(root, L"O'Brien.txt", read));
  EXPECT_EQ(L"f'1", read.GetFileID());
  EXPECT_EQ(1ull << 40, read.GetFileSize());
  EXPECT_EQ(L"d41d8cd98f00b204e9800998ecf8427e", read.GetExtendedProperty(ZEV::MD5HASH_PROPERTY));
  EXPECT_EQ(L"s'1", read.GetExtendedProperty(ZEV::STORAGEID_PROPERTY));
  EXPECT_EQ(1u, read.GetCapabilities());
  EXPECT_EQ(L"u'1", read.GetFileUnivID());
  // The name differs from the stored one only in the case of its letters, so this also shows that
  // names compare exactly. The record passed in stays unchanged on a miss.
  FileInformation miss = MakeFile(L"untouched", L"", L"x");
  EXPECT_FALSE(db->GetFileInformation(root, L"o'brien.txt", miss));
  EXPECT_EQ(L"untouched", miss.GetFileID());
  EXPECT_EQ(L"rev '7'", db->GetWorkspaceUpdateVersion());

  RawConnection raw(Path());
  // The sizes are stored in columns whose names suggest something else: SHAREDTYPE holds the
  // folder size 123 and CHILDSHARED the total size 456. Existing files depend on this, so there is
  // no FOLDERSIZE column.
  EXPECT_EQ("123", raw.Value("SELECT SHAREDTYPE FROM Folders"));
  EXPECT_EQ("456", raw.Value("SELECT CHILDSHARED FROM Folders"));
  EXPECT_EQ("0", raw.Value("SELECT COUNT(*) FROM pragma_table_info('Folders') WHERE name = "
                           "'FOLDERSIZE'"));

  file.SetFileName(L"renamed");
  db->UpdateFile(MakeFile(L"ghost", L"it's", L"x"));  // no row: nothing
  // This ID has a row, which is updated, while the next call inserts one. With the ghost ignored,
  // the folder ends up with two files.
  db->CreateOrUpdateFile(file);
  db->CreateOrUpdateFile(MakeFile(L"new", L"it's", L"new"));
  std::vector<FileInformation> files;
  db->GetFilesInFolder(L"it's", files);
  EXPECT_EQ(2u, files.size());
  EXPECT_FALSE(db->GetFileInformation(L"ghost", read));
  db->RemoveFile(L"new");
  EXPECT_EQ(1, raw.Count("Files"));
}

// The version 1 layout with one folder and one file, where Files has no UNIV_ID column yet.
// SchemaVersion comes last and stays empty, so each test appends the version rows it needs. The
// folder sizes '10' and '20' show later whether the upgrade reset them.
const char* const kVersion1Tables =
    "CREATE TABLE WorkspaceVersion (VersionKey TEXT NOT NULL, Version TEXT NOT NULL DEFAULT '', "
    "PRIMARY KEY (VersionKey) ON CONFLICT REPLACE);"
    "INSERT INTO WorkspaceVersion VALUES ('WS', 'rev-9');"
    "CREATE TABLE Folders (FolderID TEXT NOT NULL, ParentFolderID TEXT NOT NULL, FolderName TEXT "
    "NOT NULL, VersionID TEXT NOT NULL, ReadOnly BOOL NOT NULL, FOLDERTYPE TEXT NOT NULL DEFAULT "
    "'', "
    "SHAREDTYPE TEXT NOT NULL DEFAULT '', CHILDSHARED TEXT NOT NULL DEFAULT '', SHAREDFLAGS TEXT "
    "NOT "
    "NULL DEFAULT '', WSID TEXT NOT NULL DEFAULT '', PRIMARY KEY (FolderID) ON CONFLICT REPLACE);"
    "CREATE TABLE Files (FileID TEXT NOT NULL, ParentFolderID TEXT NOT NULL, FileName TEXT NOT "
    "NULL, FileSize INTEGER NOT NULL, VersionID TEXT NOT NULL, CreationTime INTEGER NOT NULL, "
    "LastModifiedTime INTEGER NOT NULL, MD5HASH TEXT NOT NULL DEFAULT '', STORAGE_ID TEXT NOT NULL "
    "DEFAULT '', ESIGN TEXT NOT NULL DEFAULT '', PRIMARY KEY (FileID) ON CONFLICT REPLACE);"
    "INSERT INTO Folders VALUES ('root', '', 'ws', 'v', 0, 'shared', '10', '20', "
    "'toplevelshared', 'w');"
    "INSERT INTO Files VALUES ('f', 'root', 'a', 1, 'v', 2, 3, 'md5', 'st', '1');"
    "CREATE TABLE SchemaVersion (DatabaseName TEXT NOT NULL, DatabaseVersion INTEGER NOT NULL, "
    "PRIMARY KEY (DatabaseName) ON CONFLICT REPLACE);";

TEST_F(ServerDatabaseTest, UpgradesVersion1AndChecksTheFilesTableItself) {
  const struct {
    const char* versions;
    const char* expectedWorkspaceVersion;
  } cases[] = {
      {"INSERT INTO SchemaVersion VALUES ('FOLDERSERVERSYNCDB', 1), ('FILESERVERSYNCDB', 1);",
       "rev-9"},
      // A file schema whose version row is lost: its table still lacks UNIV_ID.
      {"INSERT INTO SchemaVersion VALUES ('FOLDERSERVERSYNCDB', 2);", "rev-9"},
  };
  // Each case gets its own directory, so an upgraded file from one case can't reach the next.
  for (const auto& c : cases) {
    ZEVTest::TempDir dir;
    const std::string path = dir.Sub("server.db");
    {
      // The old file is complete and its connection closed before the database under test opens
      // it.
      RawConnection raw(path);
      raw.MustExec(std::string(kVersion1Tables) + c.versions);
    }
    ServerDatabase db(ZEV::UTF8ToWide(path));
    // This first call brings the schema up to date, and the version stored in the old file has to
    // come through unchanged.
    EXPECT_EQ(ZEV::UTF8ToWide(c.expectedWorkspaceVersion), db.GetWorkspaceUpdateVersion());
    FileInformation file;
    ASSERT_TRUE(db.GetFileInformation(L"f", file)) << c.versions;
    // A row from before the upgrade reads as empty in the column it did not have.
    EXPECT_EQ(L"", file.GetFileUnivID());
    EXPECT_EQ(L"md5", file.GetExtendedProperty(ZEV::MD5HASH_PROPERTY));
    FolderInformation root;
    ASSERT_TRUE(db.GetRootFolderInformation(root));
    EXPECT_EQ(L"shared", root.GetExtendedProperty(ZEV::FOLDER_TYPE_PROPERTY));
    EXPECT_EQ(L"toplevelshared", root.GetExtendedProperty(ZEV::FOLDER_SHARED_FLAGS));
    RawConnection raw(path);
    // Both cases end with the same two rows, so the lost version row has been written again.
    EXPECT_EQ((std::vector<std::string>{"FILESERVERSYNCDB 2", "FOLDERSERVERSYNCDB 2"}),
              raw.Column("SELECT DatabaseName || ' ' || DatabaseVersion FROM SchemaVersion ORDER "
                         "BY DatabaseName"));
  }
  // From folder version 1 the sizes are reset.
  ZEVTest::TempDir dir;
  const std::string path = dir.Sub("server.db");
  {
    RawConnection raw(path);
    // The first case is used because its folder schema is at version 1. In the second it is
    // already at 2, so no folder upgrade would be due.
    raw.MustExec(std::string(kVersion1Tables) + cases[0].versions);
  }
  // The call is made for its effect alone: it runs the upgrade, and the temporary database is gone
  // by the end of the statement.
  ServerDatabase(ZEV::UTF8ToWide(path)).GetWorkspaceUpdateVersion();
  RawConnection raw(path);
  // The old sizes 10 and 20 have both become 0.
  EXPECT_EQ("0 0", raw.Value("SELECT SHAREDTYPE || ' ' || CHILDSHARED FROM Folders"));
}

TEST_F(ServerDatabaseTest, NewerFolderSchemaIsRefusedAndTheFileIsNotChanged) {
  {
    RawConnection raw(Path());
    // Folder version 3 is one above the 2 that a new file gets. No row is written for the file
    // schema, so that part would look due for an upgrade.
    raw.MustExec(std::string(kVersion1Tables) +
                 "INSERT INTO SchemaVersion VALUES ('FOLDERSERVERSYNCDB', 3);");
  }
  // Opening stays outside the try block because the refusal is expected from the first call that
  // uses the database.
  auto db = Open();
  try {
    db->GetWorkspaceUpdateVersion();
    FAIL() << "opened a newer file";
  } catch (const ZEV::SQLiteDatabaseException& e) {
    EXPECT_EQ(1u, e.GetErrorCode());
  }
  RawConnection raw(Path());
  // The size of 10 shows that no folder reset ran, and the absent UNIV_ID that the Files table was
  // not upgraded either. The folder version therefore has to be checked before anything in the
  // file is altered.
  EXPECT_EQ("10", raw.Value("SELECT SHAREDTYPE FROM Folders"));
  EXPECT_EQ("0", raw.Value("SELECT COUNT(*) FROM pragma_table_info('Files') WHERE name = "
                           "'UNIV_ID'"));
}

}  // namespace
