// ctest-label: component
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "foundation/LogAreas.h"
#include "localdb/DatabaseTestSupport.h"
#include "localdb/RecordPropertyNames.h"
#include "support/LogLines.h"
#include "transfer/SQLiteFileTransferJobDatabase.h"

namespace {

using ZEV::FileInformation;
using ZEV::FileTransferJob;
using ZEV::FolderInformation;
using ZEVTest::RawConnection;
using JobDatabaseTest = ZEVTest::DatabaseFileTest<ZEV::SQLiteFileTransferJobDatabase>;

// Drives the transfer job database through its public calls and checks the outcome through those
// calls or through a raw SQLite connection to the same file. ResumeXfer holds resumable jobs and
// XferError holds failures per source file. The raw connection also plants states the calls can't
// produce on demand, such as an older schema version or a chosen error time. Opening a database
// object creates no file until a call needs it, so tests that use the raw connection first make
// such a call.
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The size doubles as a switch. Zero also leaves both times at 0 and the hash unset, which gives a
// record with absent values; Record(L"j1", 5) gets folder "folder-j1", version "v-j1", times 1000
// and 2000 and a hash.
FileInformation Record(const std::wstring& id, std::uint64_t size) {
  FileInformation file;
  file.SetFileID(id);
  file.SetFolderID(L"folder-" + id);
  file.SetContentVersion(L"v-" + id);
  file.SetFileSize(size);
  file.SetCreationTime(size == 0 ? 0 : 1000);
  file.SetLastModified(size == 0 ? 0 : 2000);
  if (size != 0) {
    file.SetExtendedProperty(ZEV::MD5HASH_PROPERTY, L"abc123");
  }
  return file;
}

TEST_F(JobDatabaseTest, NewFileHasBothTablesAtVersionTwoInWalMode) {
  Open()->ScrubResumeJobs();
  RawConnection raw(Path());
  // WAL mode is stored in the database file itself, so a separate connection can see it.
  EXPECT_EQ("wal", raw.Value("PRAGMA journal_mode"));
  EXPECT_EQ("2", raw.Value("SELECT DatabaseVersion FROM SchemaVersion WHERE DatabaseName = "
                           "'SQLiteFileTransferJobDatabase'"));
  EXPECT_EQ(0, raw.Count("ResumeXfer"));
  EXPECT_EQ(0, raw.Count("XferError"));
}

TEST_F(JobDatabaseTest, VersionOneGainsTheErrorTableAndKeepsItsJobs) {
  {
    auto db = Open();
    FileTransferJob job(L"j1", ZEV::FSA_UploadNewFile, Record(L"j1", 5), FolderInformation());
    db->PostJob(job);
  }
  {
    RawConnection raw(Path());
    // Without the error table and with its version set back to 1, the file stands in for one of
    // the older schema. The job posted above stays in ResumeXfer, to show that the upgrade keeps
    // it.
    raw.MustExec("DROP TABLE XferError");
    raw.MustExec("UPDATE SchemaVersion SET DatabaseVersion = 1");
  }
  auto db = Open();
  // The first call on the new object opens the file and so runs the upgrade; the count of 0 comes
  // from the recreated table.
  EXPECT_EQ(0, db->GetErrorCount(L"j1"));
  ASSERT_TRUE(db->FindJob(L"j1"));
  RawConnection raw(Path());
  EXPECT_EQ("2", raw.Value("SELECT DatabaseVersion FROM SchemaVersion"));
}

TEST_F(JobDatabaseTest, NewerVersionFailsWithCodeOne) {
  Open()->ScrubResumeJobs();
  {
    RawConnection raw(Path());
    // One above the version 2 that a new file gets.
    raw.MustExec("UPDATE SchemaVersion SET DatabaseVersion = 3");
  }
  try {
    Open()->FindJob(L"x");
    FAIL() << "no exception";
  } catch (const ZEV::SQLiteDatabaseException& e) {
    EXPECT_EQ(1u, e.GetErrorCode());
  }
}

TEST_F(JobDatabaseTest, JobsRoundTripWithAbsentValuesLeftNull) {
  // folderForm picks the constructor: a destination folder with a batch and a server address, or a
  // destination file with neither.
  struct Case {
    std::wstring id;
    std::uint64_t size;
    bool folderForm;
  };
  // The quotes in the second ID also reach the file ID, folder ID, version and temporary path, so
  // a quote that broke a statement would show up here. The third case has size 0 and so lacks a
  // hash.
  const Case cases[] = {{L"plain", 42, false}, {L"it's 'quoted'", 7, true}, {L"empty", 0, true}};
  auto db = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(ZEV::WideToUTF8(c.id));
    FolderInformation folder;
    folder.SetFolderID(L"dest-folder");
    FileTransferJob job =
        c.folderForm ? FileTransferJob(c.id, ZEV::FSA_DownloadNewFile, Record(c.id, c.size), folder,
                                       L"batch", L"http://host/up?a='b'")
                     : FileTransferJob(c.id, ZEV::FSA_UploadModifiedFile, Record(c.id, c.size),
                                       Record(L"dst", 9));
    job.TempFile = L"/tmp/t-" + c.id;
    db->PostJob(job);
    auto found = db->FindJob(c.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(c.id, found->JobID);
    EXPECT_EQ(job.Action, found->Action);
    EXPECT_EQ(job.BatchID, found->BatchID);
    EXPECT_EQ(job.SrvrConnect, found->SrvrConnect);
    EXPECT_EQ(job.TempFile, found->TempFile);
    EXPECT_EQ(c.id, found->Source.GetFileID());
    EXPECT_EQ(c.size, found->Source.GetFileSize());
    EXPECT_EQ(job.Source.GetLastModified(), found->Source.GetLastModified());
    EXPECT_EQ(job.Source.GetExtendedProperty(ZEV::MD5HASH_PROPERTY),
              found->Source.GetExtendedProperty(ZEV::MD5HASH_PROPERTY));
    EXPECT_EQ(job.Destination.GetFileID(), found->Destination.GetFileID());
    EXPECT_EQ(job.Destination.GetFolderID(), found->Destination.GetFolderID());
  }
  RawConnection raw(Path());
  // The comparisons above can't tell a stored 0 or empty text from NULL, so the row is examined
  // directly. DestFileID is NULL because this job's destination is a folder.
  EXPECT_EQ("1", raw.Value("SELECT COUNT(*) FROM ResumeXfer WHERE JobID='empty' AND SrcFileSize "
                           "IS NULL AND SrcHash IS NULL AND DestFileID IS NULL"));
}

TEST_F(JobDatabaseTest, ASecondJobForTheSameSourceReplacesTheFirst) {
  auto db = Open();
  FileInformation source = Record(L"src", 3);
  db->PostJob(FileTransferJob(L"first", ZEV::FSA_UploadNewFile, source, FolderInformation()));
  // The job IDs differ, but both jobs carry the source file ID "src", and that is what makes the
  // second replace the first.
  db->PostJob(FileTransferJob(L"second", ZEV::FSA_UploadNewFile, source, FolderInformation()));
  EXPECT_FALSE(db->FindJob(L"first"));
  EXPECT_TRUE(db->FindJob(L"second"));
  db->UpdateJobResumeInfo(L"second", L"b2", L"u2");
  // This form sets the temporary file and must leave the batch "b2" from the line before in place.
  db->UpdateJobResumeInfo(L"second", L"/tmp/t2");
  auto job = db->FindJob(L"second");
  EXPECT_EQ(L"b2", job->BatchID);
  EXPECT_EQ(L"/tmp/t2", job->TempFile);
  // Deletion is given the source file's ID, whereas FindJob takes the job ID.
  db->DeleteJob(L"src");
  EXPECT_FALSE(db->FindJob(L"second"));
}

// The one read asked of every file before it is fetched or sent ahead answers as FindJob and
// FindError together: a job by its job ID, a failure by the source file's ID.
TEST_F(JobDatabaseTest, HasJobOrErrorAnswersAsFindJobOrFindError) {
  auto db = Open();
  db->PostJob(FileTransferJob(L"job", ZEV::FSA_DownloadNewFile, Record(L"src", 3),
                              FolderInformation()));
  db->CreateError(L"failed", ZEV::FSA_UploadNewFile);
  const struct {
    const wchar_t* id;
    bool expected;
  } cases[] = {{L"job", true}, {L"src", false}, {L"failed", true}, {L"none", false}};
  // "src" must answer false although a job exists for that file, because the job is stored under
  // the ID "job".
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, db->HasJobOrError(c.id)) << c.id;
    EXPECT_EQ(c.expected, db->FindJob(c.id) || db->FindError(c.id)) << c.id;
  }
}

TEST_F(JobDatabaseTest, EmptyIDsDoNotOpenTheFile) {
  auto db = Open();
  db->DeleteJob(L"");
  db->DeleteError(L"");
  db->SetSkipTime(L"", 5);
  EXPECT_EQ(0, db->GetErrorCount(L""));
  // Had one of the calls above opened the database, the file would now exist.
  EXPECT_FALSE(Exists(Path()));
}

TEST_F(JobDatabaseTest, ErrorCountingAndSkipTime) {
  auto db = Open();
  db->CreateError(L"f", ZEV::FSA_UploadNewFile);
  auto error = db->FindError(L"f");
  ASSERT_TRUE(error);
  EXPECT_EQ(1, error->ErrorCount);
  EXPECT_EQ(0, error->PenaltyTime);
  {
    RawConnection raw(Path());
    raw.MustExec("UPDATE XferError SET ErrorCount = 4, LastErrorStamp = 100");
  }
  error = db->FindError(L"f");
  db->IncrementError(error.get());
  EXPECT_EQ(5, error->ErrorCount);
  // The new time goes to the stored row, not to the record passed in: that one gets the count, 4
  // to 5, but keeps its stamp of 100.
  EXPECT_EQ(100, error->LastErrorStamp);
  EXPECT_GE(db->FindError(L"f")->LastErrorStamp, std::time(nullptr) - 60);
  db->SetSkipTime(L"f", 777);
  EXPECT_EQ(777, db->FindError(L"f")->PenaltyTime);
  // Creating an error for a file that already has one starts it over: the count drops from 5 to 1,
  // the skip time from 777 to 0, and the action is the new one.
  db->CreateError(L"f", ZEV::FSA_DownloadNewFile);
  error = db->FindError(L"f");
  EXPECT_EQ(1, error->ErrorCount);
  EXPECT_EQ(0, error->PenaltyTime);
  EXPECT_EQ(ZEV::FSA_DownloadNewFile, error->Action);

  ZEV::FileTransferError missing;
  missing.SrcFileID = L"none";
  missing.ErrorCount = 9;
  // With no row to increment, the passed record's count goes from 9 to 0 and no row is added.
  db->IncrementError(&missing);
  EXPECT_EQ(0, missing.ErrorCount);
  EXPECT_FALSE(db->FindError(L"none"));
}

TEST_F(JobDatabaseTest, ScrubErrorsByCutOff) {
  auto db = Open();
  for (const wchar_t* id : {L"old", L"edge", L"new"}) {
    db->CreateError(id, ZEV::FSA_UploadNewFile);
  }
  {
    RawConnection raw(Path());
    raw.MustExec("UPDATE XferError SET LastErrorStamp = 99 WHERE SrcFileID = 'old'");
    raw.MustExec("UPDATE XferError SET LastErrorStamp = 100 WHERE SrcFileID = 'edge'");
    raw.MustExec("UPDATE XferError SET LastErrorStamp = 101 WHERE SrcFileID = 'new'");
  }
  // The cut-off is inclusive: stamps 99 and 100 go, 101 stays.
  db->ScrubErrors(100);
  EXPECT_FALSE(db->FindError(L"old"));
  EXPECT_FALSE(db->FindError(L"edge"));
  EXPECT_TRUE(db->FindError(L"new"));
  // Zero clears the table rather than acting as a time, since the remaining stamp of 101 lies
  // after it.
  db->ScrubErrors(0);
  EXPECT_FALSE(db->FindError(L"new"));
}

TEST_F(JobDatabaseTest, TwoConnectionsShareTheFile) {
  auto writer = Open();
  // Both objects are open before the first write, so each has to see the other's change without
  // being reopened.
  auto reader = Open();
  writer->CreateError(L"f", ZEV::FSA_DownloadModifiedFile);
  EXPECT_EQ(1, reader->GetErrorCount(L"f"));
  reader->ScrubErrors(0);
  EXPECT_EQ(0, writer->GetErrorCount(L"f"));
}

// A forced dump writes the table although the debug area is quieter than
// the dump's level, and leaves the area at its level afterwards.
TEST_F(JobDatabaseTest, ForcedDumpWritesTheTablesAndRestoresTheAreaLevel) {
  auto db = Open();
  db->CreateError(L"dumped-file", ZEV::FSA_UploadModifiedFile);
  db->PostJob(FileTransferJob(L"dumped-job", ZEV::FSA_DownloadNewFile, Record(L"dumped-job", 4),
                              FolderInformation()));
  ZEVLOG::LogAreas* areas = ZEVLOG::LogAreas::Data();
  const ZEVLOG::Level before = areas->SetAreaLevel(ZEVLOG::kDebug, ZEVLOG::kWarn);
  // Lowering the area's level may not silence it under every logging setup, so the unforced dump
  // is expected to be silent only if the area really is off.
  const bool quiet = !areas->IsEnabled(ZEVLOG::kDetail, ZEVLOG::kDebug);

  ZEVTest::LogLines unforced;
  db->DebugDumpErrors(false);
  if (quiet) {
    EXPECT_TRUE(unforced.Containing("----- Dump").empty());
  }
  ZEVTest::LogLines log;
  db->DebugDumpErrors(true);
  db->DebugDumpJobs(true);
  EXPECT_EQ(1u, log.Containing("----- Dump: File transfer errors -----").size());
  // The time of the error can't be predicted, so the line is matched in two pieces, before and
  // after it.
  EXPECT_EQ(1u, log.Containing("file ID(dumped-file) Action(8) error count(1) last error(").size());
  EXPECT_EQ(1u, log.Containing(") skip time(0)").size());
  EXPECT_EQ(
      1u,
      log.Containing("Job(dumped-job) Action(1) File(folder-dumped-job/dumped-job) temp()").size());
  EXPECT_EQ(ZEVLOG::kWarn, areas->GetAreaLevel(ZEVLOG::kDebug));
  areas->SetAreaLevel(ZEVLOG::kDebug, before);
}

}  // namespace
