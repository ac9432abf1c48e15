// ctest-label: component
#include <gtest/gtest.h>

#include <memory>

#include "localdb/DatabaseTestSupport.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/RecordTestSupport.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "support/TempHome.h"

namespace {

using ZEV::FileInformation;
using ZEV::FolderInformation;
using ZEVTest::MakeFile;
using ZEVTest::MakeFolder;
using ZEVTest::RawConnection;
using SyncDatabase = ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase>;

using SyncDatabaseTest = ZEVTest::DatabaseFileTest<SyncDatabase>;

// Writes one folder pair and one file pair, then reads them back by ID. The server records get
// values that differ from what a plain record holds, such as read-only on and sync selection off,
// so a column lost on the way in or out shows up as a wrong value.
TEST_F(SyncDatabaseTest, CorrelateRoundTrip) {
  auto db = Open();
  FolderInformation local = MakeFolder(L"L1", L"Lroot", L"Docs");
  FolderInformation server = MakeFolder(L"S1", L"Sroot", L"Docs");
  server.SetReadOnly(true);
  server.SetFolderType(FolderInformation::Shared);
  server.SetSharedFlag(FolderInformation::TopLevelShared);
  server.SetFolderSize(L"1234");
  server.SetFolderTotalSize(L"5678");
  server.SetOwningWorkspace(L"ws-9");
  server.SetSelectedForSync(false);
  db->CorrelateFolders(local, server);

  FolderInformation read;
  // The read has to succeed before the fields are checked; going on after a failure would only
  // compare a blank record.
  ASSERT_TRUE(db->GetFolderInformation(L"S1", read));
  EXPECT_EQ(L"Sroot", read.GetParentFolderID());
  EXPECT_EQ(L"Docs", read.GetFolderName());
  EXPECT_EQ(L"v-S1", read.GetFolderVersionID());
  EXPECT_TRUE(read.IsReadOnly());
  EXPECT_EQ(FolderInformation::Shared, read.GetFolderType());
  EXPECT_EQ(FolderInformation::TopLevelShared, read.GetSharedFlag());
  EXPECT_EQ(L"1234", read.GetFolderSize());
  EXPECT_EQ(L"5678", read.GetFolderTotalSize());
  EXPECT_EQ(L"ws-9", read.GetOwningWorkspace());
  EXPECT_FALSE(read.IsSelectedForSync());
  // The test never sets this property. The read fills it from the stored row, which is how a
  // record comes to know its counterpart.
  EXPECT_EQ(L"L1", read.GetExtendedProperty(ZEV::CORRELATED_ID_PROPERTY));

  std::wstring counterpart;
  // The two lookups take different routes. The hand-made local record carries no counterpart, so
  // L1's row has to be found, while the record just read already holds L1 as a property.
  EXPECT_TRUE(db->GetCorrelatedFolderID(local, counterpart));  // from the row
  EXPECT_EQ(L"S1", counterpart);
  EXPECT_TRUE(db->GetCorrelatedFolderID(read, counterpart));  // from the record
  EXPECT_EQ(L"L1", counterpart);
  EXPECT_FALSE(db->GetCorrelatedFolderID(MakeFolder(L"nobody", L"", L"x"), counterpart));
  EXPECT_TRUE(db->FolderExists(L"L1"));
  EXPECT_FALSE(db->FolderExists(L"L2"));

  FileInformation localFile = MakeFile(L"LF", L"L1", L"a.txt", 10);
  FileInformation serverFile = MakeFile(L"SF", L"S1", L"a.txt", 10);
  serverFile.SetCapabilities(1);
  serverFile.SetExtendedProperty(ZEV::STORAGEID_PROPERTY, L"store-1");
  serverFile.SetFileUnivID(L"univ");
  // This is 2^48 - 1, or 281474976710655. A size cut to 32 bits anywhere on the way would come
  // back as 4294967295.
  serverFile.SetFileSize(0xFFFFFFFFFFFFull);
  db->CorrelateFiles(localFile, serverFile);
  FileInformation file;
  ASSERT_TRUE(db->GetFileInformation(L"SF", file));
  EXPECT_EQ(L"S1", file.GetFolderID());
  EXPECT_EQ(0xFFFFFFFFFFFFull, file.GetFileSize());
  // The times and the content version were not set above; they are the values MakeFile gives its
  // records, and both times have to survive separately.
  EXPECT_EQ(1700000000u, file.GetCreationTime());
  EXPECT_EQ(1700000100u, file.GetLastModified());
  EXPECT_EQ(L"cv-SF", file.GetContentVersion());
  EXPECT_EQ(1u, file.GetCapabilities());
  EXPECT_EQ(L"store-1", file.GetExtendedProperty(ZEV::STORAGEID_PROPERTY));
  EXPECT_EQ(L"univ", file.GetFileUnivID());
  EXPECT_TRUE(db->GetCorrelatedFileID(localFile, counterpart));
  EXPECT_EQ(L"SF", counterpart);

  std::vector<FileInformation> files{FileInformation()};
  db->GetFilesInFolder(L"L1", files);
  ASSERT_EQ(2u, files.size());  // appended after the entry already there
  EXPECT_EQ(L"LF", files[1].GetFileID());

  // RemoveFile deletes the one row it is given, even when that row belongs to a pair.
  // RemoveFilePair is the call that also looks at the counterpart.
  db->RemoveFile(L"LF");
  EXPECT_FALSE(db->GetFileInformation(L"LF", file));
  EXPECT_TRUE(db->GetFileInformation(L"SF", file));  // the counterpart's row stays
}

// The one read of both sides of a folder gives each side what a read of that
// side alone gives, in the same order, appended after what the lists held.
TEST_F(SyncDatabaseTest, BothSidesInOneReadMatchEachSideAlone) {
  auto db = Open();
  // The names are out of alphabetical order while the IDs run from 1 to 4, so name order (2, 3, 1,
  // 4) and insertion order (1, 2, 3, 4) can be told apart if the two reads sort differently.
  const wchar_t* const names[] = {L"c.txt", L"a.txt", L"b.txt", L"d.txt"};
  int n = 0;
  for (const wchar_t* name : names) {
    ++n;
    const std::wstring id = std::to_wstring(n);
    db->CorrelateFiles(MakeFile(L"L" + id, L"L1", name, n), MakeFile(L"S" + id, L"S1", name, n));
  }
  // A pair in two other folders. It must stay out of the lists for L1 and S1, and S2 gives the
  // last case below a side that does have a file.
  db->CorrelateFiles(MakeFile(L"Lx", L"L2", L"other.txt", 1),
                     MakeFile(L"Sx", L"S2", L"other.txt", 1));
  // L1 goes from size 1 to size 99, so the size comparison below also covers a row that was
  // rewritten after its neighbours were added.
  db->UpdateFile(MakeFile(L"L1", L"L1", L"c.txt", 99));  // rewritten rows keep their place

  // Joins file and folder ID, so a file that lands in the list of the wrong side is noticed even
  // when the order and the counts agree.
  const auto ids = [](const std::vector<FileInformation>& files) {
    std::vector<std::wstring> out;
    for (const FileInformation& file : files) {
      out.push_back(file.GetFileID() + L"@" + file.GetFolderID());
    }
    return out;
  };
  struct Case {
    const wchar_t* local;
    const wchar_t* remote;
  };
  // Besides the normal call, the cases swap the sides, ask for one folder on both sides and name a
  // folder without files. With L1 twice, the same rows have to appear in both lists, so a read
  // that hands a row to just one side fails.
  for (const Case& c : {Case{L"L1", L"S1"}, Case{L"S1", L"L1"}, Case{L"L1", L"L1"},
                        Case{L"L1", L"nothing"}, Case{L"nothing", L"S2"}}) {
    // The local lists start with a blank entry and the remote lists start empty, so appending is
    // checked for both kinds of list.
    std::vector<FileInformation> localAlone{FileInformation()};
    std::vector<FileInformation> remoteAlone;
    db->GetFilesInFolder(c.local, localAlone);
    db->GetFilesInFolder(c.remote, remoteAlone);
    std::vector<FileInformation> local{FileInformation()};
    std::vector<FileInformation> remote;
    db->GetFilesInFolders(c.local, c.remote, local, remote);
    EXPECT_EQ(ids(localAlone), ids(local)) << c.local << L" " << c.remote;
    EXPECT_EQ(ids(remoteAlone), ids(remote)) << c.local << L" " << c.remote;
    // The loop below indexes both lists with one counter, so unequal lengths must stop the test
    // here.
    ASSERT_EQ(localAlone.size(), local.size());
    // Entry 0 is the blank one put in beforehand, not a row from the database.
    for (size_t i = 1; i < local.size(); ++i) {
      EXPECT_EQ(localAlone[i].GetFileSize(), local[i].GetFileSize());
      EXPECT_EQ(localAlone[i].GetExtendedProperty(ZEV::CORRELATED_ID_PROPERTY),
                local[i].GetExtendedProperty(ZEV::CORRELATED_ID_PROPERTY));
    }
  }
}

// Pairs stay one to one: pairing a file anew, on either side, leaves no row that names it from
// its earlier pairing, while rows that never named it stay as they were.
TEST_F(SyncDatabaseTest, APairWrittenAnewLeavesNoRowNamingEitherFile) {
  struct Case {
    const char* name;
    const wchar_t* local;
    const wchar_t* server;
    std::vector<std::string> rows;  // FileID>CorrelatedFileID after the pairing
  };
  // Before each case: L1<>S1, L2<>S2, and S9 naming L2 without L2 naming it back.
  const Case cases[] = {
      {"local file to a new server file",
       L"L1",
       L"S3",
       {"L1>S3", "L2>S2", "S2>L2", "S3>L1", "S9>L2"}},
      {"server file to a new local file",
       L"L3",
       L"S1",
       {"L2>S2", "L3>S1", "S1>L3", "S2>L2", "S9>L2"}},
      {"two pairs crossed", L"L1", L"S2", {"L1>S2", "S2>L1", "S9>L2"}},
      {"the same pair again", L"L1", L"S1", {"L1>S1", "L2>S2", "S1>L1", "S2>L2", "S9>L2"}},
  };
  // The cases share one database file, so each one builds its starting rows here and clears them
  // again at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = Open();
    db->CorrelateFiles(MakeFile(L"L1", L"Lf", L"a.txt"), MakeFile(L"S1", L"Sf", L"a.txt"));
    db->CorrelateFiles(MakeFile(L"L2", L"Lf", L"b.txt"), MakeFile(L"S2", L"Sf", L"b.txt"));
    // AddFile writes only the S9 row and takes the counterpart's ID as a separate argument. L2
    // goes on naming S2, which makes S9 a one-sided link.
    db->AddFile(MakeFile(L"S9", L"Sg", L"b.txt"), L"L2");
    // This is the pairing under test. Pairing L1 with S3 drops S1, whose row named L1. Pairing L1
    // with S2 drops both S1 and L2, the former partners. S9 stays even then, since it names L2 and
    // neither of the two files being paired.
    db->CorrelateFiles(MakeFile(c.local, L"Lg", L"moved.txt"),
                       MakeFile(c.server, L"Sg", L"moved.txt"));
    // A second connection sees only committed data, so the rows compared here are what the file
    // holds and not what the database object remembers.
    RawConnection raw(Path());
    EXPECT_EQ(c.rows,
              raw.Column("SELECT FileID || '>' || CorrelatedFileID FROM Files ORDER BY FileID"));
    // The list has the IDs of all the cases together, so some of them have no row in a given
    // round. Removing such an ID has to do nothing, and a row left behind would turn up in the
    // next case's result.
    for (const wchar_t* id : {L"L1", L"L2", L"L3", L"S1", L"S2", L"S3", L"S9"}) {
      db->RemoveFile(id);
    }
  }
}

// Removing a pair takes the counterpart's row only when it names the file back.
TEST_F(SyncDatabaseTest, RemovingAPairTakesOnlyACounterpartThatNamesTheFile) {
  auto db = Open();
  db->CorrelateFiles(MakeFile(L"L1", L"Lf", L"a.txt"), MakeFile(L"S1", L"Sf", L"a.txt"));
  db->CorrelateFiles(MakeFile(L"L2", L"Lf", L"b.txt"), MakeFile(L"S2", L"Sf", L"b.txt"));
  // L3 names S2, but S2 names L2. Removing L3 must therefore leave S2 and its true partner alone.
  db->AddFile(MakeFile(L"L3", L"Lf", L"c.txt"), L"S2");
  // The server side's ID is enough: S1 and L1 name each other, so both rows go.
  db->RemoveFilePair(L"S1");
  db->RemoveFilePair(L"L3");
  // An ID without a row is accepted and changes nothing.
  db->RemoveFilePair(L"nobody");
  RawConnection raw(Path());
  EXPECT_EQ((std::vector<std::string>{"L2>S2", "S2>L2"}),
            raw.Column("SELECT FileID || '>' || CorrelatedFileID FROM Files ORDER BY FileID"));
}

// CorrelateFolders has to compare the given records with the stored rows before writing, so that
// repeating a known pair costs no write.
TEST_F(SyncDatabaseTest, CorrelatingAnUnchangedPairWritesNothing) {
  auto db = Open();
  FolderInformation local = MakeFolder(L"L1", L"Lroot", L"Docs");
  FolderInformation server = MakeFolder(L"S1", L"Sroot", L"Docs");
  db->CorrelateFolders(local, server);
  // SQLite counts the rows inserted, updated or deleted since this connection was opened. An equal
  // count before and after means that not even an identical row was written again.
  const int before = sqlite3_total_changes(db->GetDatabase());
  db->CorrelateFolders(local, server);
  EXPECT_EQ(before, sqlite3_total_changes(db->GetDatabase()));

  // A changed field rewrites the row in place (no delete, so the children
  // stay).
  db->CorrelateFolders(MakeFolder(L"L2", L"L1", L"child"), MakeFolder(L"S2", L"S1", L"child"));
  server.SetFolderName(L"Renamed");
  db->CorrelateFolders(local, server);
  EXPECT_GT(sqlite3_total_changes(db->GetDatabase()), before);
  FolderInformation read;
  ASSERT_TRUE(db->GetFolderInformation(L"S1", read));
  EXPECT_EQ(L"Renamed", read.GetFolderName());
  // The child pair hangs below the renamed folder. Had the parent's row been deleted and inserted
  // again, the removal could have taken S2 with it, as removing a folder takes its subtree.
  EXPECT_TRUE(db->FolderExists(L"S2"));
}

TEST_F(SyncDatabaseTest, UpdatesLeaveTheCounterpartAndIgnoreMissingRows) {
  auto db = Open();
  db->CorrelateFolders(MakeFolder(L"L1", L"Lroot", L"Docs"), MakeFolder(L"S1", L"Sroot", L"Docs"));
  // This record is built without a counterpart ID, yet the row must still name S1 afterwards. An
  // update therefore leaves the stored link alone and does not overwrite it with an empty one.
  db->UpdateFolder(MakeFolder(L"L1", L"Lroot", L"New name"));
  // Updates never turn into inserts: without a matching row the call passes quietly, and the ghost
  // IDs are still absent at the end.
  db->UpdateFolder(MakeFolder(L"ghost", L"Lroot", L"x"));
  db->UpdateFile(MakeFile(L"ghost", L"L1", L"x"));
  FolderInformation read;
  ASSERT_TRUE(db->GetFolderInformation(L"L1", read));
  EXPECT_EQ(L"New name", read.GetFolderName());
  EXPECT_EQ(L"S1", read.GetExtendedProperty(ZEV::CORRELATED_ID_PROPERTY));
  EXPECT_FALSE(db->FolderExists(L"ghost"));
  FileInformation file;
  EXPECT_FALSE(db->GetFileInformation(L"ghost", file));
}

TEST_F(SyncDatabaseTest, AwkwardNamesAndIDsRoundTrip) {
  auto db = Open();
  int n = 0;
  for (const wchar_t* name : ZEVTest::kAwkwardNames) {
    // The awkward text goes into the ID as well as the name, so it is tried both as a stored value
    // and as the key of a lookup.
    const std::wstring id = std::wstring(L"id ") + name;
    // The server IDs use a plain running number, which keeps them distinct whatever the name
    // contains.
    const std::wstring suffix = std::to_wstring(n++);
    // The folder and the file below share the same ID. That is no clash, because folders and files
    // are kept in separate tables.
    db->CorrelateFolders(MakeFolder(id, L"Lroot", name), MakeFolder(L"S" + suffix, L"Sroot", name));
    db->CorrelateFiles(MakeFile(id, id, name), MakeFile(L"SF" + suffix, L"S" + suffix, name));
    FolderInformation folder;
    ASSERT_TRUE(db->GetFolderInformation(id, folder)) << ZEVTest::Narrow(id);
    EXPECT_EQ(name, folder.GetFolderName());
    FileInformation file;
    ASSERT_TRUE(db->GetFileInformation(id, file)) << ZEVTest::Narrow(id);
    EXPECT_EQ(name, file.GetFileName());
    EXPECT_EQ(id, file.GetFolderID());
  }
  // A name that is a LIKE pattern or a quote matches only itself.
  std::vector<FolderInformation> children;
  db->GetChildFolders(L"Lroot", children);
  EXPECT_EQ(std::size(ZEVTest::kAwkwardNames), children.size());
  RawConnection raw(Path());
  // Each name adds one local and one server folder, hence twice the number of names. A smaller
  // count would mean that two IDs had been taken for the same one.
  EXPECT_EQ(2 * static_cast<long long>(std::size(ZEVTest::kAwkwardNames)), raw.Count("Folders"));
}

// Builds local chain L1/L2/L3/L4 and server chain S1/S2/S3/S4, each level
// correlated and holding one file per side.
void BuildCorrelatedChains(SyncDatabase& db) {
  // One transaction spans all the writes of both chains, so the Commit at the end is what makes
  // them visible to other connections.
  ZEV::DatabaseTransaction transaction(&db);
  std::wstring localParent = L"Lroot";
  std::wstring serverParent = L"Sroot";
  for (int level = 1; level <= 4; ++level) {
    const std::wstring n = std::to_wstring(level);
    db.CorrelateFolders(MakeFolder(L"L" + n, localParent, L"f" + n),
                        MakeFolder(L"S" + n, serverParent, L"f" + n));
    db.CorrelateFiles(MakeFile(L"LF" + n, L"L" + n, L"file" + n),
                      MakeFile(L"SF" + n, L"S" + n, L"file" + n));
    // The folders of this level become the parents of the next: after level 1, L2 is placed under
    // L1 and S2 under S1.
    localParent = L"L" + n;
    serverParent = L"S" + n;
  }
  // A correlated pair directly under the same roots but outside the chains, there to show that a
  // removal does not spread to siblings.
  db.CorrelateFolders(MakeFolder(L"Lother", L"Lroot", L"other"),
                      MakeFolder(L"Sother", L"Sroot", L"other"));
  transaction.Commit();
}

TEST_F(SyncDatabaseTest, RemovingAFolderRemovesBothSubtreesOnALaterConnection) {
  // SQLite keeps settings such as foreign key enforcement per connection and not in the file.
  // Removing a subtree must therefore also work on a connection that did not create the tables.
  Open()->CommitTransaction();  // the creating connection comes and goes
  auto db = Open();
  BuildCorrelatedChains(*db);
  // Only the local top folder is named. The server chain has to be found through the correlation,
  // and both chains are removed down to level 4.
  db->RemoveFolder(L"L1");
  RawConnection raw(Path());
  EXPECT_EQ((std::vector<std::string>{"Lother", "Sother"}),
            raw.Column("SELECT FolderID FROM Folders ORDER BY FolderID"));
  // The eight files lie in the removed folders and go with them; the surviving pair has none.
  EXPECT_EQ(0, raw.Count("Files"));
}

TEST_F(SyncDatabaseTest, UpgradesAVersion1File) {
  {
    // The inner block closes this connection before the database object opens the file and
    // upgrades it.
    RawConnection raw(Path());
    // The old tables lack the columns SELECTED and LOCALCONTENT. The folder row is given telling
    // values, such as 'shared', '77' and '88', so the checks below can show which of them the
    // upgrade keeps.
    raw.MustExec(
        "CREATE TABLE Folders (FolderID TEXT NOT NULL, CorrelatedFolderID TEXT NOT NULL, "
        "ParentFolderID TEXT NOT NULL, FolderName TEXT NOT NULL, VersionID TEXT NOT NULL, "
        "FOLDERTYPE TEXT NOT NULL DEFAULT '', SHAREDTYPE TEXT NOT NULL DEFAULT '', CHILDSHARED "
        "TEXT "
        "NOT NULL DEFAULT '', SHAREDFLAGS TEXT NOT NULL DEFAULT '', WSID TEXT NOT NULL DEFAULT '', "
        "PRIMARY KEY (FolderID));"
        "CREATE TABLE Files (FileID TEXT NOT NULL, CorrelatedFileID TEXT NOT NULL, ParentFolderID "
        "TEXT NOT NULL, FileName TEXT NOT NULL, FileSize INTEGER NOT NULL, VersionID TEXT NOT "
        "NULL, "
        "CreationTime INTEGER NOT NULL, LastModifiedTime INTEGER NOT NULL, STORAGE_ID TEXT NOT "
        "NULL "
        "DEFAULT '', ESIGN TEXT NOT NULL DEFAULT '', PRIMARY KEY (FileID) ON CONFLICT REPLACE);"
        "CREATE TABLE SchemaVersion (DatabaseName TEXT NOT NULL, DatabaseVersion INTEGER NOT NULL, "
        "PRIMARY KEY (DatabaseName) ON CONFLICT REPLACE);"
        "INSERT INTO SchemaVersion VALUES ('FOLDERSYNCDB', 1), ('FILESYNCDB', 1);"
        "INSERT INTO Folders VALUES ('L1', 'S1', 'Lroot', 'Docs', 'v1', 'shared', '77', '88', "
        "'toplevelshared', 'ws-1');"
        "INSERT INTO Files VALUES ('F1', 'SF1', 'L1', 'a.txt', 5, 'cv', 1, 2, 'st', '1');");
  }
  auto db = Open();
  FolderInformation folder;
  ASSERT_TRUE(db->GetFolderInformation(L"L1", folder));
  EXPECT_EQ(L"Docs", folder.GetFolderName());
  EXPECT_EQ(L"S1", folder.GetExtendedProperty(ZEV::CORRELATED_ID_PROPERTY));
  EXPECT_FALSE(folder.IsReadOnly());
  // The old row's '77' and '88' must not turn up as sizes; both sizes start at 0.
  EXPECT_EQ(L"0", folder.GetFolderSize());
  EXPECT_EQ(L"0", folder.GetFolderTotalSize());
  // The stored 'shared' and 'toplevelshared' are not carried over, and the folder reads as private
  // and not shared. Its name, counterpart and workspace are kept.
  EXPECT_EQ(L"private", folder.GetExtendedProperty(ZEV::FOLDER_TYPE_PROPERTY));
  EXPECT_EQ(L"notshared", folder.GetExtendedProperty(ZEV::FOLDER_SHARED_FLAGS));
  EXPECT_EQ(L"ws-1", folder.GetOwningWorkspace());
  EXPECT_TRUE(folder.IsSelectedForSync());
  EXPECT_FALSE(folder.IsLocalContent());
  FileInformation file;
  ASSERT_TRUE(db->GetFileInformation(L"F1", file));
  // The old row has '1' in its ESIGN column, yet the capabilities read as 0 after the upgrade.
  EXPECT_EQ(0u, file.GetCapabilities());
  EXPECT_EQ(L"st", file.GetExtendedProperty(ZEV::STORAGEID_PROPERTY));
  EXPECT_FALSE(file.IsLocalContent());
  EXPECT_EQ(L"", file.GetFileUnivID());

  RawConnection raw(Path());
  // The upgrade writes real values into the added columns of existing rows. A row in a newly made
  // file can hold an empty string there instead, as the next test shows.
  EXPECT_EQ("1", raw.Value("SELECT SELECTED FROM Folders"));
  EXPECT_EQ("0", raw.Value("SELECT LOCALCONTENT FROM Folders"));
  EXPECT_EQ("0", raw.Value("SELECT LOCALCONTENT FROM Files"));
  // The folder and the file schema have separate version entries, and both have to arrive at 4.
  EXPECT_EQ((std::vector<std::string>{"4", "4"}),
            raw.Column("SELECT DatabaseVersion FROM SchemaVersion ORDER BY DatabaseName"));
}

TEST_F(SyncDatabaseTest, NewFileHasEmptyDefaultsThatReadAsTheRecordDefaults) {
  auto db = Open();
  // The file is opened by the first call that needs it, so this call makes sure the tables exist
  // before the raw connection inserts into them.
  db->CommitTransaction();
  RawConnection raw(Path());
  // WAL mode is recorded in the database file itself, so a second connection can see that it was
  // set.
  EXPECT_EQ("wal", raw.Value("PRAGMA journal_mode"));
  // Only the columns without a default are given; the rest take what the table definition
  // supplies.
  raw.MustExec(
      "INSERT INTO Folders (FolderID, CorrelatedFolderID, ParentFolderID, FolderName, "
      "VersionID) VALUES ('F', '', 'root', 'n', 'v')");
  raw.MustExec(
      "INSERT INTO Files (FileID, CorrelatedFileID, ParentFolderID, FileName, FileSize, "
      "VersionID, CreationTime, LastModifiedTime) VALUES ('f', '', 'F', 'n', 1, 'v', 1, 1)");
  FolderInformation folder;
  ASSERT_TRUE(db->GetFolderInformation(L"F", folder));
  EXPECT_EQ(L"1", folder.GetExtendedProperty(ZEV::FOLDER_SELECTED));
  EXPECT_EQ(L"0", folder.GetExtendedProperty(ZEV::FOLDER_LOCAL_CONTENT));
  // The column really is empty, although the record above read as "1". The default is applied
  // while reading, and the read does not write it back.
  EXPECT_EQ("", raw.Value("SELECT SELECTED FROM Folders"));
  FileInformation file;
  ASSERT_TRUE(db->GetFileInformation(L"f", file));
  EXPECT_EQ(L"0", file.GetExtendedProperty(ZEV::FILE_LOCAL_CONTENT));
}

TEST_F(SyncDatabaseTest, NewerFolderSchemaIsRefusedBeforeTheFileSchema) {
  {
    RawConnection raw(Path());
    // One above version 4, the highest that the upgrade reaches. Only the folder entry is written,
    // so a file entry found later could only come from the database object.
    ZEV::CreateDatabaseVersionTable(raw.Get(), L"FOLDERSYNCDB", 5);
  }
  auto db = Open();
  try {
    // Open() returns normally even for this file; the version check runs, and throws, on the first
    // call that uses the database.
    db->FolderExists(L"x");
    FAIL() << "opened a newer file";
  } catch (const ZEV::SQLiteDatabaseException& e) {
    EXPECT_EQ(1u, e.GetErrorCode());
  }
  RawConnection raw(Path());
  // No FILESYNCDB entry was added, so the refusal came before any work on the file schema.
  EXPECT_EQ(std::vector<std::string>{"FOLDERSYNCDB"},
            raw.Column("SELECT DatabaseName FROM SchemaVersion"));
}

}  // namespace
