// ctest-label: component
// The record databases' stamps, and the file that hands what a pass learned
// to a later process only while every database carries the stamp it had.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "localdb/DatabaseTestSupport.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/PassMemoryFile.h"
#include "localdb/SQLiteGUIDMapDatabase.h"
#include "support/TempHome.h"

namespace {

using ZEV::PassMemoryFile;
using GUIDMapDatabase = ZEV::SQLiteGUIDMapDatabase;
using RecordChangeStampTest = ZEVTest::DatabaseFileTest<GUIDMapDatabase>;

// The check is not fatal: a failed read is recorded as a test failure, and the caller still gets
// whatever the string holds.
std::string Stamp(GUIDMapDatabase& db) {
  std::string stamp;
  EXPECT_TRUE(db.ReadChangeStamp(stamp));
  return stamp;
}

TEST_F(RecordChangeStampTest, MovesOnWithEveryCommittedWriteOfAnyConnection) {
  auto db = Open();
  const std::string made = Stamp(*db);
  EXPECT_EQ(made, Stamp(*db)) << "a read moved it";

  db->CreateGUIDMap(L"G1", L"F1", L"P1");
  const std::string written = Stamp(*db);
  EXPECT_NE(made, written);

  {
    ZEV::DatabaseTransaction transaction(db.get());
    db->CreateGUIDMap(L"G2", L"F2", L"P2");
    transaction.Abort();
  }
  EXPECT_EQ(written, Stamp(*db)) << "a rolled-back write counted";

  // Another connection's write is seen by this one.
  Open()->RemoveGUIDMap(L"G1");
  EXPECT_NE(written, Stamp(*db));

  // A database made anew never carries an old stamp, whatever its count.
  db.reset();
  // The connection has to be closed before its file is deleted. The two side files go as well,
  // since SQLite would otherwise find the old log next to a new database of the same name. They
  // may already be gone, so only the main file's removal is checked.
  ASSERT_EQ(0, std::remove(Path().c_str()));
  std::remove((Path() + "-wal").c_str());
  std::remove((Path() + "-shm").c_str());
  auto fresh = Open();
  // Only the part before the colon is compared, because the count after it may happen to be equal
  // in both databases. The first stamp's colon sets the length for both sides.
  EXPECT_NE(made.substr(0, made.find(':')), Stamp(*fresh).substr(0, made.find(':')));
}

class PassMemoryFileTest : public RecordChangeStampTest {
 protected:
  std::wstring File() const { return ZEV::UTF8ToWide(dir_.Sub("memory")); }
  // Opening for reading serves as the test for existence, so a file that is there but unreadable
  // would count as absent.
  bool Exists() const { return std::ifstream(dir_.Sub("memory")).good(); }
};

TEST_F(PassMemoryFileTest, GivesBackWhatWasSavedOnlyWhileTheDatabasesStandStill) {
  auto db = Open();
  std::vector<ZEV::ITransactionalDatabase*> databases{db.get()};
  PassMemoryFile::Writer writer;
  writer.Number(7);
  writer.Text(L"folder \u00e9\n/name");
  // A time in the past tells a restored value from one merely taken at loading.
  const auto lastFull = PassMemoryFile::WallClock::now() - std::chrono::seconds(10);
  ASSERT_TRUE(PassMemoryFile::Save(File(), databases, lastFull, writer.Bytes()));

  std::string payload;
  PassMemoryFile::WallClock::time_point loadedFull;
  ASSERT_TRUE(PassMemoryFile::Load(File(), databases, loadedFull, payload));
  EXPECT_EQ(writer.Bytes(), payload);
  // Both times are cut to microseconds, so finer clock ticks need not survive the file.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(lastFull.time_since_epoch()),
            std::chrono::duration_cast<std::chrono::microseconds>(loadedFull.time_since_epoch()));
  PassMemoryFile::Reader reader(payload);
  std::uint64_t number = 0;
  std::wstring text;
  // The reads must follow the order of the writes, which the short-circuit keeps: number, text,
  // then the check that nothing is left over.
  EXPECT_TRUE(reader.Number(number) && reader.Text(text) && reader.AtEnd());
  EXPECT_EQ(7u, number);
  EXPECT_EQ(L"folder \u00e9\n/name", text);
  EXPECT_FALSE(reader.Number(number)) << "read past the end";

  // A write since: refused, and the file is gone for good.
  db->CreateGUIDMap(L"G1", L"F1", L"P1");
  EXPECT_FALSE(PassMemoryFile::Load(File(), databases, loadedFull, payload));
  EXPECT_FALSE(Exists());

  // Another set of databases than the one saved.
  ASSERT_TRUE(PassMemoryFile::Save(File(), databases, lastFull, writer.Bytes()));
  // The refused load removed the file, hence the second save. It also took the stamp after the
  // write, so the only difference left is the list: one database saved, two offered.
  EXPECT_FALSE(PassMemoryFile::Load(File(), {db.get(), db.get()}, loadedFull, payload));
}

TEST_F(PassMemoryFileTest, ADamagedFileIsRefusedAndRemoved) {
  auto db = Open();
  std::vector<ZEV::ITransactionalDatabase*> databases{db.get()};
  PassMemoryFile::Writer writer;
  writer.Text(L"payload");
  ASSERT_TRUE(
      PassMemoryFile::Save(File(), databases, PassMemoryFile::WallClock::now(), writer.Bytes()));
  std::string bytes;
  {
    std::ifstream in(dir_.Sub("memory"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Each damage in turn: one byte changed anywhere, the end cut off, nothing.
  std::vector<std::string> damaged;
  // Every seventh offset is sampled: 0, 7, 14 and so on. The XOR flips a single bit, so the byte
  // is sure to differ, as 0x41 becomes 0x61.
  for (size_t i = 0; i < bytes.size(); i += 7) {
    std::string copy = bytes;
    copy[i] = static_cast<char>(copy[i] ^ 0x20);
    damaged.push_back(copy);
  }
  damaged.push_back(bytes.substr(0, bytes.size() - 3));
  damaged.push_back(std::string());
  for (const std::string& content : damaged) {
    // Each round writes the file again because the load before it removed it. The temporary stream
    // closes at the end of the statement, so the bytes are on file before Load() reads them. The
    // database is not touched, which leaves the content as the reason for refusal.
    std::ofstream(dir_.Sub("memory"), std::ios::binary | std::ios::trunc) << content;
    std::string payload;
    PassMemoryFile::WallClock::time_point lastFull;
    EXPECT_FALSE(PassMemoryFile::Load(File(), databases, lastFull, payload));
    EXPECT_FALSE(Exists());
  }
}

}  // namespace
