// ctest-label: component
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "localdb/DatabaseTestSupport.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/RecordTestSupport.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localdb/SelectionState.h"
#include "support/TempHome.h"

namespace {

using ZEV::FileInformation;
using ZEV::FolderInformation;
using ZEVTest::MakeFile;
using ZEVTest::MakeFolder;
using ZEVTest::RawConnection;
using LWVDatabase = ZEV::SQLiteSelectiveSyncLWVDatabase;

using LWVDatabaseTest = ZEVTest::DatabaseFileTest<LWVDatabase>;

// A chain root/d1/d2/d3/d4/d5 with one file per level and a sibling "keep".
void BuildChain(LWVDatabase& db) {
  // One transaction covers all rows, giving 7 folders and 6 files. Later tests rely on these
  // totals.
  ZEV::DatabaseTransaction transaction(&db);
  db.CreateFolder(MakeFolder(L"root", L"", L"Tarnwick"));
  // Each new folder becomes the parent of the next: level 1 puts d1 under root, level 2 puts d2
  // under d1, and so on down to d5.
  std::wstring parent = L"root";
  for (int level = 1; level <= 5; ++level) {
    const std::wstring id = L"d" + std::to_wstring(level);
    db.CreateFolder(MakeFolder(id, parent, L"dir" + std::to_wstring(level)));
    db.CreateNewFile(MakeFile(L"f" + std::to_wstring(level), id, L"file"));
    parent = id;
  }
  db.CreateFolder(MakeFolder(L"keep", L"root", L"keep"));
  db.CreateNewFile(MakeFile(L"fkeep", L"keep", L"file"));
  transaction.Commit();
}

// An update with equal values must not write, and a difference in a single compared field must be
// noticed. The has-changed checks and the updates are tested on the same records.
TEST_F(LWVDatabaseTest, UnchangedRecordsWriteNothing) {
  auto db = Open();
  FolderInformation folder = MakeFolder(L"d1", L"root", L"Docs");
  FileInformation file = MakeFile(L"f1", L"d1", L"a.txt");
  db->CreateFolder(folder);
  db->CreateNewFile(file);
  // This counter grows with every row written on the connection, even when the new values equal
  // the old, so it reveals needless updates that reading the rows would not.
  const int before = sqlite3_total_changes(db->GetDatabase());

  EXPECT_FALSE(db->HasFolderChanged(folder));
  EXPECT_FALSE(db->HasFileChanged(file));
  db->UpdateFolder(folder);
  db->UpdateFile(file);
  EXPECT_EQ(before, sqlite3_total_changes(db->GetDatabase()));

  // Each compared field on its own makes a difference.
  const std::vector<std::function<void(FolderInformation&)>> folderChanges = {
      [](FolderInformation& f) { f.SetParentFolderID(L"other"); },
      [](FolderInformation& f) { f.SetFolderName(L"renamed"); },
      [](FolderInformation& f) { f.SetFolderVersionID(L"v2"); },
      [](FolderInformation& f) { f.SetReadOnly(true); },
      [](FolderInformation& f) { f.SetFolderType(FolderInformation::Public); },
      [](FolderInformation& f) { f.SetFolderSize(L"9"); },
      [](FolderInformation& f) { f.SetFolderTotalSize(L"9"); },
      [](FolderInformation& f) { f.SetOwningWorkspace(L"ws"); },
      [](FolderInformation& f) { f.SetSharedFlag(FolderInformation::ChildShared); },
      [](FolderInformation& f) { f.SetSelectedForSync(false); },
      [](FolderInformation& f) { f.SetLocalContent(true); },
      [](FolderInformation& f) { f.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, L"1"); },
  };
  // Every change starts from a fresh copy of the stored record, so just one field differs and a
  // field left out of the comparison fails under its own index.
  for (size_t i = 0; i < folderChanges.size(); ++i) {
    FolderInformation changed = folder;
    folderChanges[i](changed);
    EXPECT_TRUE(db->HasFolderChanged(changed)) << "folder change " << i;
  }
  const std::vector<std::function<void(FileInformation&)>> fileChanges = {
      [](FileInformation& f) { f.SetCapabilities(1); },
      [](FileInformation& f) { f.SetContentVersion(L"new"); },
      [](FileInformation& f) { f.SetCreationTime(5); },
      [](FileInformation& f) { f.SetFileName(L"b.txt"); },
      [](FileInformation& f) { f.SetFileSize(7); },
      [](FileInformation& f) { f.SetFolderID(L"d2"); },
      [](FileInformation& f) { f.SetLocalContent(true); },
      [](FileInformation& f) { f.SetFileUnivID(L"u"); },
      [](FileInformation& f) { f.SetLastModified(6); },
  };
  // The same scheme as for folders: one altered field per copy, with the stored row left as it is.
  for (size_t i = 0; i < fileChanges.size(); ++i) {
    FileInformation changed = file;
    fileChanges[i](changed);
    EXPECT_TRUE(db->HasFileChanged(changed)) << "file change " << i;
  }

  // A real difference has to get through the check that suppresses unchanged writes, and reading
  // the row back proves that it was stored.
  folder.SetFolderName(L"Renamed");
  db->UpdateFolder(folder);
  FolderInformation read;
  ASSERT_TRUE(db->GetFolderInformation(L"d1", read));
  EXPECT_EQ(L"Renamed", read.GetFolderName());

  // Updates of IDs without a row create nothing.
  db->UpdateFolder(MakeFolder(L"ghost", L"root", L"x"));
  db->UpdateFile(MakeFile(L"ghost", L"d1", L"x"));
  std::uint64_t folders = 0;
  std::uint64_t files = 0;
  EXPECT_TRUE(db->GetFoldersCount(folders));
  EXPECT_TRUE(db->GetFilesCount(files));
  // Only d1 is counted. Its parent "root" was never stored, so a folder can be created without a
  // row for its parent.
  EXPECT_EQ(1u, folders);
  EXPECT_EQ(1u, files);
}

// The yes-or-no questions must agree with the full counts for an empty database and after each
// added row.
TEST_F(LWVDatabaseTest, HoldsAnswersAsTheCountsDo) {
  auto db = Open();
  // Rows added one by one; after each, the answers agree with the counts.
  const std::vector<std::function<void()>> additions = {
      [&] { db->CreateFolder(MakeFolder(L"root", L"", L"Tarnwick")); },
      [&] { db->CreateFolder(MakeFolder(L"d1", L"root", L"Docs")); },
      [&] { db->CreateNewFile(MakeFile(L"f1", L"d1", L"a.txt")); },
      [&] { db->CreateFolder(MakeFolder(L"d2", L"root", L"More")); },
  };
  // Step 0 checks the empty database before anything is added; step n then runs addition n - 1.
  // The third addition is a file, so the folder answers must stay the same while HoldsAnyFile
  // turns true.
  for (size_t step = 0; step <= additions.size(); ++step) {
    if (step > 0) {
      additions[step - 1]();
    }
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    ASSERT_TRUE(db->GetFoldersCount(folders));
    ASSERT_TRUE(db->GetFilesCount(files));
    // The range goes from 0, which holds even without rows, to 4, one more than the 3 folders
    // present at the end. With root alone, 0 and 1 hold while 2, 3 and 4 don't.
    for (std::uint64_t atLeast = 0; atLeast <= 4; ++atLeast) {
      EXPECT_EQ(folders >= atLeast, db->HoldsAtLeastFolders(atLeast))
          << "step " << step << ", at least " << atLeast;
    }
    EXPECT_EQ(files != 0, db->HoldsAnyFile()) << "step " << step;
  }
}

TEST_F(LWVDatabaseTest, RemovingAFolderRemovesItsSubtreeAtAnyDepthOnAnyConnection) {
  // SQLite's setting for recursive triggers belongs to a connection and isn't stored in the file.
  // The removal therefore runs on a connection that opened an existing file, not on the one that
  // created it.
  Open()->CommitTransaction();  // the creating connection comes and goes
  auto db = Open();
  BuildChain(*db);
  // Removing d2 must also take d3, d4 and d5 with the files f2 to f5. What stays is the branch
  // above it and the sibling "keep".
  db->RemoveFolder(L"d2");
  RawConnection raw(Path());
  EXPECT_EQ((std::vector<std::string>{"d1", "keep", "root"}),
            raw.Column("SELECT FolderID FROM Folders ORDER BY FolderID"));
  EXPECT_EQ((std::vector<std::string>{"f1", "fkeep"}),
            raw.Column("SELECT FileID FROM Files ORDER BY FileID"));
}

TEST_F(LWVDatabaseTest, CreatingAnExistingFolderUpdatesItAndKeepsItsSubtree) {
  auto db = Open();
  BuildChain(*db);
  // The same ID arrives with a new name and selection. With recursive triggers on, SQLite runs the
  // delete triggers for a row displaced by REPLACE, so storing this folder as a replacing insert
  // could take d1's whole subtree with it.
  FolderInformation again = MakeFolder(L"d1", L"root", L"dir1 renamed");
  again.SetSelectedForSync(false);
  db->CreateFolder(again);
  FolderInformation read;
  ASSERT_TRUE(db->GetFolderInformation(L"d1", read));
  EXPECT_EQ(L"dir1 renamed", read.GetFolderName());
  EXPECT_FALSE(read.IsSelectedForSync());
  RawConnection raw(Path());
  // The full totals of the chain, 7 folders and 6 files, show that no descendant was lost and no
  // second d1 was added.
  EXPECT_EQ(7, raw.Count("Folders"));
  EXPECT_EQ(6, raw.Count("Files"));
}

// Folder rows read during a batch are kept for it; every way the stored rows
// can change meanwhile must show in the next read.
TEST_F(LWVDatabaseTest, FolderRowsReadInABatchFollowEveryChange) {
  // The change also receives the file's path, because one case writes through a second connection.
  // The last two fields name the folder to read and the name it must have afterwards.
  struct Case {
    const char* name;
    std::function<void(LWVDatabase&, const std::string& path)> change;
    const wchar_t* folder;
    const wchar_t* nameAfter;  // null: no row after the change
  };
  const Case cases[] = {
      {"update through the database",
       [](LWVDatabase& db, const std::string&) {
         db.UpdateFolder(MakeFolder(L"d2", L"d1", L"renamed"));
       },
       L"d2", L"renamed"},
      {"raw statement on the connection",
       [](LWVDatabase& db, const std::string&) {
         // The statement bypasses UpdateFolder, so the kept row for d3 must be given up without
         // any method of the class having announced the change.
         ASSERT_EQ(SQLITE_OK,
                   sqlite3_exec(db.GetDatabase(),
                                "UPDATE Folders SET FolderName='raw' WHERE FolderID='d3'", nullptr,
                                nullptr, nullptr));
       },
       L"d3", L"raw"},
      {"subtree removed by the triggers",
       [](LWVDatabase& db, const std::string&) { db.RemoveFolder(L"d2"); }, L"d4", nullptr},
      {"a row made where none was read",
       [](LWVDatabase& db, const std::string&) {
         db.CreateFolder(MakeFolder(L"new", L"root", L"made"));
       },
       L"new", L"made"},
      {"scoped transaction rolled back",
       [](LWVDatabase& db, const std::string&) {
         // The inner transaction ends without a commit while the batch around it stays open.
         ZEV::DatabaseTransaction transaction(&db);
         db.UpdateFolder(MakeFolder(L"d1", L"root", L"undone"));
         FolderInformation seen;
         // This read may keep the uncommitted name, so the rollback has to discard rows read
         // inside the transaction as well as those it changed.
         ASSERT_TRUE(db.GetFolderInformation(L"d1", seen));
         ASSERT_EQ(L"undone", seen.GetFolderName());
       },  // not committed: rolled back when it goes
       L"d1", L"dir1"},
      {"batch committed, then another connection writes",
       [](LWVDatabase& db, const std::string& path) {
         // Rows kept by one batch must not serve the next, because another connection can write in
         // between. Here d5 changes from dir5 to "other" while no batch is open.
         db.CommitBatch();
         RawConnection(path).MustExec("UPDATE Folders SET FolderName='other' WHERE FolderID='d5'");
         // Opens a batch again, so that the following read happens inside one and the CommitBatch
         // at the end of the loop has a batch to close.
         ASSERT_TRUE(db.BeginBatch());
       },
       L"d5", L"other"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Sub("case" + std::to_string(++number) + ".db");
    auto db = std::make_unique<LWVDatabase>(ZEV::UTF8ToWide(path));
    // Each case builds the chain in a file of its own, before the batch starts, so every change
    // meets the same committed rows.
    BuildChain(*db);
    ASSERT_TRUE(db->BeginBatch());
    FolderInformation before;
    db->GetFolderInformation(c.folder, before);  // kept, row or none
    c.change(*db, path);
    // A new record is used for the second read, so nothing from the first can pass for its result.
    FolderInformation after;
    const bool found = db->GetFolderInformation(c.folder, after);
    EXPECT_EQ(c.nameAfter != nullptr, found);
    // The name is compared only when a row was both expected and found; a null nameAfter can't be
    // compared as text.
    if (found && c.nameAfter != nullptr) {
      EXPECT_EQ(c.nameAfter, after.GetFolderName());
    }
    db->CommitBatch();
  }
}

TEST_F(LWVDatabaseTest, FileOperations) {
  auto db = Open();
  // The apostrophe and percent sign must come back unchanged, which fails if the name is pasted
  // into SQL without quoting.
  FileInformation file = MakeFile(L"f1", L"d1", L"it's 100%.txt");
  file.SetFileUnivID(L"univ-1");
  db->CreateNewFile(file);
  db->CreateNewFile(MakeFile(L"f2", L"d1", L"other"));
  FileInformation read;
  ASSERT_TRUE(db->GetFileInformationByUnivID(L"univ-1", read));
  EXPECT_EQ(L"f1", read.GetFileID());
  EXPECT_EQ(L"it's 100%.txt", read.GetFileName());
  // The ID is matched exactly: as a pattern, univ-% would have found univ-1.
  EXPECT_FALSE(db->GetFileInformationByUnivID(L"univ-%", read));

  file.SetFileName(L"replaced");
  db->CreateNewFile(file);  // same FileID: replaced, nothing else touched
  std::vector<FileInformation> files;
  db->GetFilesInFolder(L"d1", files);
  // Still two files, f1 and f2, so storing f1 a second time replaced its row instead of adding
  // one.
  EXPECT_EQ(2u, files.size());
  ASSERT_TRUE(db->GetFileInformation(L"f1", read));
  EXPECT_EQ(L"replaced", read.GetFileName());

  db->RemoveFile(L"f1");
  EXPECT_FALSE(db->GetFileInformation(L"f1", read));
  EXPECT_EQ(L"replaced", read.GetFileName()) << "a miss leaves the record as it was";
}

// Folder and file tables carry separate schema versions, so an old file can have any pairing of
// the two.
struct UpgradeCase {
  int folderVersion;
  int fileVersion;
};

// Adds the parameter to the existing fixture through WithParamInterface. TestWithParam would bring
// in a second Test base class, because the fixture already derives from Test.
class LWVUpgradeTest : public LWVDatabaseTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(LWVUpgradeTest, UpgradesOldFiles) {
  const UpgradeCase c = GetParam();
  {
    // The old file is written in a block of its own, so the raw connection is closed before the
    // database opens the file and upgrades it.
    RawConnection raw(Path());
    std::string folders =
        "CREATE TABLE Folders (FolderID TEXT NOT NULL, ParentFolderID TEXT NOT NULL, FolderName "
        "TEXT NOT NULL, VersionID TEXT NOT NULL, ReadOnly BOOL NOT NULL, FOLDERTYPE TEXT NOT NULL "
        "DEFAULT '', SHAREDTYPE TEXT NOT NULL DEFAULT '', CHILDSHARED TEXT NOT NULL DEFAULT '', "
        "SHAREDFLAGS TEXT NOT NULL DEFAULT '', WSID TEXT NOT NULL DEFAULT '', SELECTED TEXT NOT "
        "NULL DEFAULT ''";
    // Version 1 lacks this column, so the upgrade has to add it; from version 2 it is already
    // there and must not be added again.
    if (c.folderVersion >= 2) {
      folders += ", TOGGLESELECTED TEXT NOT NULL DEFAULT '0'";
    }
    raw.MustExec(folders + ", PRIMARY KEY (FolderID) ON CONFLICT REPLACE)");
    std::string files =
        "CREATE TABLE Files (FileID TEXT NOT NULL, ParentFolderID TEXT NOT NULL, FileName TEXT NOT "
        "NULL, FileSize INTEGER NOT NULL, VersionID TEXT NOT NULL, CreationTime INTEGER NOT NULL, "
        "LastModifiedTime INTEGER NOT NULL, ESIGN TEXT NOT NULL DEFAULT ''";
    // The file table gains LOCALCONTENT with its own version 2, whatever version the folder table
    // has.
    if (c.fileVersion >= 2) {
      files += ", LOCALCONTENT TEXT NOT NULL DEFAULT '0'";
    }
    raw.MustExec(files + ", PRIMARY KEY (FileID) ON CONFLICT REPLACE)");
    // The triggers and one row per table belong to the old file, so the upgrade has to cope with
    // existing content. The values differ from plain defaults (read-only 1, type "shared",
    // selected 0, ESIGN 1) so that lost data would show.
    raw.MustExec(
        "CREATE TRIGGER OnFolderDelete AFTER DELETE ON Folders BEGIN DELETE FROM Folders WHERE "
        "ParentFolderID=old.FolderID; END;"
        "CREATE TRIGGER DeleteFilesOnFolderDelete AFTER DELETE ON Folders BEGIN DELETE FROM Files "
        "WHERE ParentFolderID=old.FolderID; END;"
        "INSERT INTO Folders (FolderID, ParentFolderID, FolderName, VersionID, ReadOnly, "
        "FOLDERTYPE, SELECTED) VALUES ('d1', 'root', 'Docs', 'v', 1, 'shared', '0');"
        "INSERT INTO Files (FileID, ParentFolderID, FileName, FileSize, VersionID, CreationTime, "
        "LastModifiedTime, ESIGN) VALUES ('f1', 'd1', 'a.txt', 3, 'cv', 1, 2, '1');");
    // The version table is created with the folder entry first, and the file entry is then added
    // to it. No entry is written for SSLWVDB, so that one must come from opening the database.
    ZEV::CreateDatabaseVersionTable(raw.Get(), L"FOLDERLWVSYNCDB", c.folderVersion);
    ZEV::SetDatabaseVersion(raw.Get(), L"FILELWVDB", c.fileVersion);
  }
  auto db = Open();
  FolderInformation folder;
  ASSERT_TRUE(db->GetFolderInformation(L"d1", folder));
  EXPECT_EQ(L"Docs", folder.GetFolderName());
  EXPECT_TRUE(folder.IsReadOnly());
  EXPECT_EQ(FolderInformation::Shared, folder.GetFolderType());
  EXPECT_FALSE(folder.IsSelectedForSync());
  // The old row was inserted without values for these two properties, so after the upgrade both
  // must read as "0".
  EXPECT_EQ(L"0", folder.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED));
  EXPECT_EQ(L"0", folder.GetExtendedProperty(ZEV::FOLDER_LOCAL_CONTENT));
  FileInformation file;
  ASSERT_TRUE(db->GetFileInformation(L"f1", file));
  // The capabilities are read from the ESIGN column, where the old row stored '1'.
  EXPECT_EQ(1u, file.GetCapabilities());
  EXPECT_FALSE(file.IsLocalContent());
  EXPECT_EQ(L"", file.GetFileUnivID());

  RawConnection raw(Path());
  // Reads the columns directly, which proves that they exist in the tables and hold "0", and that
  // the object's getters don't merely fill in a default.
  EXPECT_EQ("0", raw.Value("SELECT TOGGLESELECTED FROM Folders"));
  EXPECT_EQ("0", raw.Value("SELECT LOCALCONTENT FROM Folders"));
  EXPECT_EQ("0", raw.Value("SELECT LOCALCONTENT FROM Files"));
  // Whatever pair of versions the file started with, both schemas end at 3, and the missing
  // SSLWVDB entry now exists at 1.
  EXPECT_EQ((std::vector<std::string>{"FILELWVDB 3", "FOLDERLWVSYNCDB 3", "SSLWVDB 1"}),
            raw.Column("SELECT DatabaseName || ' ' || DatabaseVersion FROM SchemaVersion ORDER BY "
                       "DatabaseName"));
  // The upgraded file behaves like a new one.
  db->CreateFolder(MakeFolder(L"d2", L"d1", L"child"));
  // Deleting d1 must reach the row that came from the old file, f1, as well as the child folder d2
  // added after the upgrade.
  db->RemoveFolder(L"d1");
  EXPECT_EQ(0, raw.Count("Folders"));
  EXPECT_EQ(0, raw.Count("Files"));
}

// The mixed pairs 1,2 and 2,1 check that each table is upgraded by its own version and not by that
// of the other.
INSTANTIATE_TEST_SUITE_P(Versions, LWVUpgradeTest,
                         ::testing::Values(UpgradeCase{1, 1}, UpgradeCase{2, 2}, UpgradeCase{1, 2},
                                           UpgradeCase{2, 1}));

// Each schema is set one above the version this code writes: 4 over 3 for folders and files, 2
// over 1 for SSLWVDB. Only one is raised per file, so the error code can be tied to it.
TEST_F(LWVDatabaseTest, NewerSchemasAreRefused) {
  const struct {
    const wchar_t* schema;
    int version;
    unsigned int code;
  } cases[] = {
      {L"FOLDERLWVSYNCDB", 4, 1},
      {L"FILELWVDB", 4, 1},
      {L"SSLWVDB", 2, 17},
  };
  for (const auto& c : cases) {
    ZEVTest::TempDir dir;
    const std::string path = dir.Sub("lwv.db");
    // Creates the file with its current schemas and closes it, so that there is a version entry to
    // raise afterwards.
    LWVDatabase(ZEV::UTF8ToWide(path)).CommitTransaction();
    {
      RawConnection raw(path);
      ZEV::SetDatabaseVersion(raw.Get(), c.schema, c.version);
    }
    // Constructing the object stands outside the try block because it must succeed even on a newer
    // file; the refusal is expected from BeginTransaction.
    LWVDatabase db(ZEV::UTF8ToWide(path));
    try {
      db.BeginTransaction();
      // Reached only when BeginTransaction didn't throw, so a newer file that is accepted fails
      // the test instead of passing unnoticed.
      ADD_FAILURE() << ZEVTest::Narrow(c.schema) << " opened";
    } catch (const ZEV::SQLiteDatabaseException& e) {
      EXPECT_EQ(c.code, e.GetErrorCode()) << ZEVTest::Narrow(c.schema);
    }
  }
}

TEST_F(LWVDatabaseTest, NewFileIsInWriteAheadLogMode) {
  Open()->CommitTransaction();
  RawConnection raw(Path());
  EXPECT_EQ("wal", raw.Value("PRAGMA journal_mode"));
  // The schedule table must exist as soon as the file is created, before any folder is scheduled.
  EXPECT_EQ(1, std::stoi(raw.Value("SELECT COUNT(*) FROM sqlite_master WHERE name='SSSchedule'")));
}

// Builds a folder under root for the schedule tests, in which just the ID and the selection vary.
FolderInformation Wanting(const std::wstring& id, bool selected) {
  FolderInformation folder = MakeFolder(id, L"root", id);
  folder.SetSelectedForSync(selected);
  return folder;
}

// The schedule holds one entry per folder, and it can be read as a list or merged into a map that
// already has content.
TEST_F(LWVDatabaseTest, ScheduleKeepsTheLatestEntryPerFolder) {
  auto db = Open();
  std::vector<ZEV::SSSpec> entries;
  std::map<std::wstring, bool> wanted{{L"untouched", true}};
  // With nothing scheduled, both forms of the query leave their argument alone: the list stays
  // empty and the map keeps its own entry.
  db->GetScheduledSelectiveSyncFolders(entries);
  db->GetScheduledSelectiveSyncFolders(wanted);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(1u, wanted.size());

  {
    ZEV::DatabaseTransaction transaction(db.get());
    db->ScheduleFoldersForSelectiveSync({Wanting(L"a", true), Wanting(L"b", false)});
    // An empty list is accepted and doesn't clear what was scheduled before it.
    db->ScheduleFoldersForSelectiveSync({});
    // Folder a is scheduled again with the opposite choice, so its entry must change from true to
    // false. The apostrophe in the other ID checks quoting.
    db->ScheduleFoldersForSelectiveSync({Wanting(L"a", false), Wanting(L"it's", true)});
    transaction.Commit();
  }
  db->GetScheduledSelectiveSyncFolders(entries);
  ASSERT_EQ(3u, entries.size());
  // Copying into a map makes the comparison independent of the order of the entries. The size
  // check above has to come first, since a map would hide a duplicate.
  std::map<std::wstring, bool> fromVector;
  for (const ZEV::SSSpec& entry : entries) {
    fromVector[entry.FolderID] = entry.Selected;
  }
  EXPECT_EQ((std::map<std::wstring, bool>{{L"a", false}, {L"b", false}, {L"it's", true}}),
            fromVector);

  // Folder a starts as true to show that a scheduled value overwrites the one in the map, while
  // "untouched", which has no entry, survives the merge.
  wanted[L"a"] = true;
  db->GetScheduledSelectiveSyncFolders(wanted);
  EXPECT_EQ((std::map<std::wstring, bool>{
                {L"a", false}, {L"b", false}, {L"it's", true}, {L"untouched", true}}),
            wanted);

  // A SELECTED other than "1" schedules "not selected".
  FolderInformation odd = MakeFolder(L"odd", L"root", L"odd");
  odd.SetExtendedProperty(ZEV::FOLDER_SELECTED, L"yes");
  db->ScheduleFoldersForSelectiveSync({odd});
  wanted.clear();
  db->GetScheduledSelectiveSyncFolders(wanted);
  // Looking up with at() throws when the entry is missing, whereas operator[] would insert false
  // and let the test pass.
  EXPECT_FALSE(wanted.at(L"odd"));

  db->RemoveScheduledSelectiveSyncFolders();
  // Emptied first, so that any entry found afterwards can only come from the query that follows
  // the removal.
  entries.clear();
  db->GetScheduledSelectiveSyncFolders(entries);
  EXPECT_TRUE(entries.empty());
}

// A pending toggle inverts the stored selection: selected 1 with toggle 1 gives false, and
// selected 0 with toggle 1 gives true.
TEST_F(LWVDatabaseTest, WantedSelectionIsSelectedXorPendingToggle) {
  const struct {
    const wchar_t* selected;
    const wchar_t* toggle;
    bool wanted;
  } cases[] = {
      {L"1", L"0", true}, {L"1", L"1", false}, {L"0", L"0", false},
      {L"0", L"1", true}, {L"", L"", true},  // empty texts read back as "1" and "0"
  };
  auto db = Open();
  for (const auto& c : cases) {
    // The ID is built from both texts, such as s1t0, so each case has its own row; the two empty
    // texts give "st".
    const std::wstring id = std::wstring(L"s") + c.selected + L"t" + c.toggle;
    FolderInformation folder = MakeFolder(id, L"root", id);
    db->CreateFolder(folder);
    RawConnection raw(Path());
    // The texts are written straight into the columns, so that empty ones reach the table as they
    // are and the defaults have to come from reading the row.
    raw.MustExec("UPDATE Folders SET SELECTED='" + ZEVTest::Narrow(c.selected) +
                 "', TOGGLESELECTED='" + ZEVTest::Narrow(c.toggle) + "' WHERE FolderID='" +
                 ZEVTest::Narrow(id) + "'");
    FolderInformation read;
    ASSERT_TRUE(db->GetFolderInformation(id, read));
    EXPECT_EQ(c.wanted, ZEV::WantedSelection(read)) << ZEVTest::Narrow(id);
  }
}

}  // namespace
