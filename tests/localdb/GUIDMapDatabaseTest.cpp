// ctest-label: component
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "localdb/DatabaseTestSupport.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/LocalFileID.h"
#include "localdb/SQLiteGUIDMapDatabase.h"

namespace {

using ZEVTest::RawConnection;
using GUIDMapDatabase = ZEV::SQLiteGUIDMapDatabase;
using GUIDMapDatabaseTest = ZEVTest::DatabaseFileTest<GUIDMapDatabase>;

// Joins the three columns into one text per row, such as G2|N|P2, and sorts by GUID so that a
// comparison doesn't depend on insertion order. It reads through a connection of its own, so it
// sees only what the tested database has committed.
std::vector<std::string> Rows(RawConnection& raw) {
  return raw.Column("SELECT GUID || '|' || FileID || '|' || FileIDPath FROM GUIDMap ORDER BY GUID");
}

// The temporary database is destroyed at the end of its statement, so the raw connection inspects
// what stayed in the file. Write-ahead logging is recorded in the file itself, which is why a
// different connection reports it too.
TEST_F(GUIDMapDatabaseTest, NewFile) {
  Open()->CommitTransaction();
  RawConnection raw(Path());
  EXPECT_EQ("wal", raw.Value("PRAGMA journal_mode"));
  EXPECT_EQ("1", raw.Value("SELECT DatabaseVersion FROM SchemaVersion WHERE DatabaseName = "
                           "'GUIDSYNCDB'"));
  EXPECT_EQ(0, raw.Count("GUIDMap"));
  EXPECT_EQ(0, raw.Count("WorkspaceVersion"));
}

// The table keeps both GUID and FileID unique: a new mapping displaces a row that shares either
// one.
TEST_F(GUIDMapDatabaseTest, RowsReplaceEachOtherByGUIDAndByFileID) {
  auto db = Open();
  RawConnection raw(Path());
  db->CreateGUIDMap(L"G1", L"N", L"P1");
  // SQLite counts each inserted, updated or deleted row here, so an equal count proves that
  // nothing was written. Comparing rows alone would miss a rewrite with the same values.
  const int before = sqlite3_total_changes(db->GetDatabase());
  db->CreateGUIDMap(L"G1", L"N", L"P1");
  EXPECT_EQ(before, sqlite3_total_changes(db->GetDatabase())) << "unchanged mapping written";

  // One file-system object carries one sync ID.
  db->CreateGUIDMap(L"G2", L"N", L"P2");
  // G1 held N, so giving N to G2 removes G1's row instead of adding a second one.
  EXPECT_EQ(std::vector<std::string>{"G2|N|P2"}, Rows(raw));
  // One sync ID belongs to one object.
  db->CreateGUIDMap(L"G2", L"N2", L"P2");
  EXPECT_EQ(std::vector<std::string>{"G2|N2|P2"}, Rows(raw));

  // An update changes the row of its GUID but never makes one: G2 moves to N3 and P3, while the
  // GUID without a row leaves the table as it was.
  db->UpdateGUIDMap(L"G2", L"N3", L"P3");
  db->UpdateGUIDMap(L"nobody", L"N4", L"P4");
  EXPECT_EQ(std::vector<std::string>{"G2|N3|P3"}, Rows(raw));

  EXPECT_TRUE(db->HasChanged(L"G2", L"N3", L"p3")) << "letter case of the path counts";
  EXPECT_FALSE(db->HasChanged(L"G2", L"N3", L"P3"));
  // A GUID without a row counts as changed, so a caller can't mistake a missing mapping for a
  // current one.
  EXPECT_TRUE(db->HasChanged(L"nobody", L"N3", L"P3"));

  // Removing a GUID that has no row is accepted and leaves the other rows alone.
  db->RemoveGUIDMap(L"nobody");
  db->RemoveGUIDMap(L"G2");
  EXPECT_EQ(0, raw.Count("GUIDMap"));
}

// The apostrophes would break SQL text put together without quoting, and the percent signs would
// match stored rows if a lookup used LIKE instead of equality.
TEST_F(GUIDMapDatabaseTest, LookupsAndMisses) {
  auto db = Open();
  {
    ZEV::DatabaseTransaction transaction(db.get());
    db->CreateGUIDMap(L"G'1", L"N'1", L"folder's/it's 100%.txt");
    db->CreateGUIDMap(L"G2", L"N2", L"other");
    transaction.Commit();
  }
  // Both outputs start with a marker value, which shows that a miss returns false without touching
  // them.
  std::wstring guid = L"kept";
  std::wstring path = L"kept";
  // As a pattern, N% would match both N'1 and N2; as an exact ID it matches neither.
  EXPECT_FALSE(db->GetGUIDWithFileID(L"N%", guid, path));
  EXPECT_EQ(L"kept", guid);
  EXPECT_EQ(L"kept", path);
  EXPECT_FALSE(db->GetGUIDWithFileIDPath(L"folder%", guid));
  EXPECT_EQ(L"kept", guid);

  ASSERT_TRUE(db->GetGUIDWithFileID(L"N'1", guid, path));
  EXPECT_EQ(L"G'1", guid);
  EXPECT_EQ(L"folder's/it's 100%.txt", path);
  ASSERT_TRUE(db->GetGUIDWithFileIDPath(L"other", guid));
  EXPECT_EQ(L"G2", guid);
  std::wstring fileID;
  ASSERT_TRUE(db->GetGUIDMap(L"G'1", fileID, path));
  EXPECT_EQ(L"N'1", fileID);
}

// lstat reports on a symbolic link itself, not its target. The result is empty when the path can't
// be read.
std::string Inode(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? std::to_string(info.st_ino) : std::string();
}

// Creates an empty file, or empties an existing one. A failed ASSERT returns from this function
// only, and the calling test runs on.
void Touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

// Lookups by file object ID made during a batch are kept for it; every way a
// row can change meanwhile must show in the next lookup.
TEST_F(GUIDMapDatabaseTest, LookupsInABatchFollowEveryChange) {
  // The change runs between two lookups of fileID in one batch, and the last two fields say what
  // the second lookup must find.
  struct Case {
    const char* name;
    std::function<void(GUIDMapDatabase&)> change;
    const wchar_t* fileID;
    const wchar_t* guidAfter;  // null: no row after the change
    const wchar_t* pathAfter;
  };
  const Case cases[] = {
      {"new ID path", [](GUIDMapDatabase& db) { db.CreateGUIDMap(L"G1", L"F1", L"moved"); }, L"F1",
       L"G1", L"moved"},
      {"another sync ID takes the object",
       [](GUIDMapDatabase& db) { db.CreateGUIDMap(L"G3", L"F1", L"P3"); }, L"F1", L"G3", L"P3"},
      {"the sync ID moves to another object",
       [](GUIDMapDatabase& db) { db.CreateGUIDMap(L"G1", L"F9", L"P1"); }, L"F1", nullptr, nullptr},
      {"row removed", [](GUIDMapDatabase& db) { db.RemoveGUIDMap(L"G1"); }, L"F1", nullptr,
       nullptr},
      {"row made where none was found",
       [](GUIDMapDatabase& db) { db.CreateGUIDMap(L"G7", L"F7", L"P7"); }, L"F7", L"G7", L"P7"},
      {"raw statement moves the object ID",
       [](GUIDMapDatabase& db) {
         // This write goes round the methods of the database class, so a kept lookup has to be
         // dropped even though none of them was called. F2 must then miss, because its row now
         // carries F5.
         ASSERT_EQ(SQLITE_OK,
                   sqlite3_exec(db.GetDatabase(), "UPDATE GUIDMap SET FileID='F5' WHERE GUID='G2'",
                                nullptr, nullptr, nullptr));
       },
       L"F2", nullptr, nullptr},
      {"scoped transaction rolled back",
       [](GUIDMapDatabase& db) {
         // This transaction sits inside the open batch, so its rollback must undo only its own
         // change and leave the batch usable.
         ZEV::DatabaseTransaction transaction(&db);
         db.CreateGUIDMap(L"G1", L"F1", L"undone");
         std::wstring guid;
         std::wstring path;
         // Looking up F1 here could keep the uncommitted path. After the rollback the next lookup
         // must give P1 again, not "undone".
         ASSERT_TRUE(db.GetGUIDWithFileID(L"F1", guid, path));
         ASSERT_EQ(L"undone", path);
       },  // not committed: rolled back when it goes
       L"F1", L"G1", L"P1"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file, so changes made by one can't alter the starting rows of the
    // next.
    auto db = std::make_unique<GUIDMapDatabase>(
        ZEV::UTF8ToWide(dir_.Sub("case" + std::to_string(++number) + ".db")));
    db->CreateGUIDMap(L"G1", L"F1", L"P1");
    db->CreateGUIDMap(L"G2", L"F2", L"P2");
    ASSERT_TRUE(db->BeginBatch());
    std::wstring guid;
    std::wstring path;
    // The result is ignored because a miss matters as well: F7 has no row yet, and that answer
    // must not outlive the creation of G7.
    db->GetGUIDWithFileID(c.fileID, guid, path);  // kept, row or none
    c.change(*db);
    // Cleared so that values left from the first lookup can't satisfy the checks on the second.
    guid.clear();
    path.clear();
    const bool found = db->GetGUIDWithFileID(c.fileID, guid, path);
    EXPECT_EQ(c.guidAfter != nullptr, found);
    if (found && c.guidAfter != nullptr) {
      EXPECT_EQ(c.guidAfter, guid);
      EXPECT_EQ(c.pathAfter, path);
    }
    db->CommitBatch();
  }
}

TEST(LocalFileIDTest, AReusedInodeNumberIsADifferentFileID) {
  ZEVTest::TempDir dir;
  const std::string first = dir.Sub("first");
  Touch(first);
  const std::string inode = Inode(first);
  const std::wstring firstID = ZEV::LocalFileID::ForPath(ZEV::UTF8ToWide(first));
  // The file has to go before the search starts, since its inode number can't be given out while
  // it exists.
  ASSERT_EQ(0, ::unlink(first.c_str()));

  // File systems hand the freed number out again soon; keep creating files
  // until one gets it.
  std::string reused;
  // Candidates with another number are deleted at once, so at most one stays in the folder. The
  // limit of 2000 ends the search on file systems that don't reuse numbers soon.
  for (int i = 0; i < 2000 && reused.empty(); ++i) {
    const std::string candidate = dir.Sub("new" + std::to_string(i));
    Touch(candidate);
    if (Inode(candidate) == inode) {
      reused = candidate;
    } else {
      ASSERT_EQ(0, ::unlink(candidate.c_str()));
    }
  }
  if (reused.empty()) {
    GTEST_SKIP() << "the file system did not reuse the inode number";
  }
  const std::wstring reusedID = ZEV::LocalFileID::ForPath(ZEV::UTF8ToWide(reused));
  // Both IDs begin with the same inode number and a dash, so the difference must come from the
  // text after it.
  EXPECT_EQ(0u, reusedID.find(ZEV::UTF8ToWide(inode) + L"-"));
  EXPECT_NE(firstID, reusedID);

  // The ID map then does not hand the deleted file's sync ID to the new one.
  GUIDMapDatabase db(ZEV::UTF8ToWide(dir.Sub("syncid.db")));
  db.CreateGUIDMap(L"G-old", firstID, L"root/first");
  std::wstring guid;
  std::wstring path;
  EXPECT_FALSE(db.GetGUIDWithFileID(reusedID, guid, path));
}

// The ID belongs to the object, not its path: it survives a rename into another folder and differs
// from the IDs of other files, folders and links.
TEST(LocalFileIDTest, StableThroughRenamesAndDistinctPerObject) {
  ZEVTest::TempDir dir;
  const std::string file = dir.Sub("file");
  const std::string other = dir.Sub("other");
  Touch(file);
  Touch(other);
  const std::wstring id = ZEV::LocalFileID::ForPath(ZEV::UTF8ToWide(file));
  EXPECT_EQ(id, ZEV::LocalFileID::ForPath(ZEV::UTF8ToWide(file)));
  ASSERT_EQ(0, ::mkdir(dir.Sub("sub").c_str(), 0700));
  ASSERT_EQ(0, ::rename(file.c_str(), dir.Sub("sub/renamed").c_str()));
  EXPECT_EQ(id, ZEV::LocalFileID::ForPath(ZEV::UTF8ToWide(dir.Sub("sub/renamed"))));
  EXPECT_NE(id, ZEV::LocalFileID::ForPath(ZEV::UTF8ToWide(other)));
  EXPECT_NE(id, ZEV::LocalFileID::ForPath(ZEV::UTF8ToWide(dir.Sub("sub"))));
  // The link's target is relative to its own folder, so it resolves to the existing file "other".
  // Different IDs therefore show that ForPath doesn't follow the link.
  ASSERT_EQ(0, ::symlink("other", dir.Sub("link").c_str()));
  EXPECT_NE(ZEV::LocalFileID::ForPath(ZEV::UTF8ToWide(other)),
            ZEV::LocalFileID::ForPath(ZEV::UTF8ToWide(dir.Sub("link"))))
      << "a symbolic link is an object of its own";

  EXPECT_THROW(ZEV::LocalFileID::ForPath(ZEV::UTF8ToWide(dir.Sub("missing"))),
               ZEV::FileNotFoundException);
}

// The second argument comes first in the text, so 2049 and 12 give 12-2049. The letter b or g then
// marks which kind of value follows, and 4294967295, the largest unsigned 32-bit number, must not
// turn negative.
TEST(LocalFileIDTest, TextForms) {
  EXPECT_EQ(L"12-2049-b1700000000.5", ZEV::LocalFileID::FromBirthTime(2049, 12, 1700000000, 5));
  EXPECT_EQ(L"12-2049-g4294967295", ZEV::LocalFileID::FromGeneration(2049, 12, 4294967295u));
  EXPECT_EQ(L"12-2049", ZEV::LocalFileID::FromInode(2049, 12));
  // The three forms never collide for one inode.
  EXPECT_NE(ZEV::LocalFileID::FromBirthTime(1, 2, 3, 0), ZEV::LocalFileID::FromGeneration(1, 2, 3));
}

}  // namespace
