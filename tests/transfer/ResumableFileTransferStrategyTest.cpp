// ctest-label: component
// The transfer strategy on a real workspace, real job and server databases
// and real temporary files, with a stand-in for the transfer clients.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <boost/make_shared.hpp>

#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "localdb/SQLiteFileServerDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "support/FileContents.h"
#include "support/TempHome.h"
#include "support/WideText.h"
#include "transfer/ResumableFileTransferStrategy.h"
#include "transfer/SQLiteFileTransferJobDatabase.h"
#include "transfer/StandInTransferAPI.h"

namespace {

namespace fs = std::filesystem;
using ZEV::FileInformation;
using ZEV::FileTransferException;
using ZEVTest::N;
using ZEVTest::ReadFile;
using ZEVTest::W;

// Installs an application manager whose configuration is the workspace's
// own, without the validity check of the agent's start-up.
class ScopedAppManager : public ZEV::AppManagerBase {
 public:
  // The singleton takes ownership of the new manager and replaces the one before it. Code that
  // reaches the configuration through ZEV::AppManager() needs this call first.
  static void Install() { mAppManagerSingletonSelf.reset(new ScopedAppManager); }
  static void Remove() { mAppManagerSingletonSelf.reset(); }

 protected:
  boost::shared_ptr<ZEV::IConfiguration> GetConfigurationImpl() override {
    return ZEV::IConfiguration::RawFactory();
  }
};

// The text is 85 bytes long. The cut-offs used below, from 10 to 60, all fall inside it, so each
// of them leaves a transfer unfinished.
const std::string kContent =
    "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs!";

class StrategyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScopedAppManager::Install();
    root_ = home_.Sub("Tarnwick");
    fs::create_directories(root_);
    admin_ = N(ZEV::AppManager()->GetConfiguration()->GetWorkspaceAdminFolderspec());
    fs::create_directories(admin_);
    hierarchy_ = boost::make_shared<ZEV::LocalFileHierarchy>(W(root_), W(home_.Sub("lwv.db")),
                                                             W(home_.Sub("syncid.db")), L"", true);
    api_ = boost::make_shared<ZEVTest::StandInTransferAPI>();
    Restart();
  }
  void TearDown() override {
    // The strategy goes first, while the application manager is still installed. The two settings
    // are global and would otherwise change the threshold and interval of later tests.
    strategy_.reset();
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kFileErrorThreshold);
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kFileSkipInterval);
    ScopedAppManager::Remove();
  }

  // A new strategy object on the same databases, as after a restart.
  void Restart() {
    // The old object is destroyed before the new one is built. Assignment alone would construct
    // the new strategy while the old one still held the same databases.
    strategy_.reset();
    strategy_ = std::make_unique<ZEV::ResumableFileTransferStrategy>(W(home_.Sub("server.db")),
                                                                     api_, hierarchy_, nullptr);
  }
  ZEV::ResumableFileTransferStrategy& S() { return *strategy_; }

  std::wstring JobDatabasePath() const {
    return ZEV::AppManager()->GetConfiguration()->GetWorkspaceFileJobDatabaseFilespec();
  }
  // A connection of its own, as the debug commands and the purge use.
  std::unique_ptr<ZEV::SQLiteFileTransferJobDatabase> JobDB() const {
    // Each call builds a new object, so a test reads what is stored in the file and not what the
    // strategy holds in memory. Used within one expression, the object lives until the end of that
    // statement.
    return std::make_unique<ZEV::SQLiteFileTransferJobDatabase>(JobDatabasePath());
  }

  // The file is written and closed first, then the hierarchy is updated so that it has a record
  // for the path. Binary mode keeps the bytes equal to the content that tests compare later.
  FileInformation LocalFile(const std::string& name, const std::string& content) {
    std::ofstream(root_ + "/" + name, std::ios::binary | std::ios::trunc) << content;
    hierarchy_->Update(nullptr, false);
    return hierarchy_->GetFileInformationForPath(W(root_ + "/" + name));
  }
  ZEV::FolderInformation ServerFolder() {
    ZEV::FolderInformation folder;
    folder.SetFolderID(L"server-root");
    return folder;
  }
  FileInformation ServerFile(const std::wstring& id, const std::string& content) {
    FileInformation file;
    file.SetFileID(id);
    file.SetFolderID(L"server-root");
    file.SetFileName(id + L".txt");
    file.SetFileUnivID(L"univ-" + id);
    file.SetFileSize(content.size());
    file.SetCreationTime(1500000000);
    file.SetLastModified(1600000000);
    file.SetContentVersion(L"7");
    api_->files[id] = content;
    return file;
  }
  ZEV::FolderInformation Root() { return hierarchy_->GetTopLevelFolder(); }

  // Runs the call and answers the FileTransferException's what(), or "" when
  // it threw something else or nothing.
  template <class Call>
  std::string SkipMessage(Call call) {
    try {
      call();
    } catch (const FileTransferException& e) {
      // Interrupted transfers throw the same exception class, so the code has to be checked to
      // tell a skipped file from a broken transfer.
      return e.Code() == FileTransferException::SkipMode ? e.what() : "";
    } catch (...) {
    }
    return "";
  }

  ZEVTest::TempHome home_;
  std::string root_;
  std::string admin_;
  boost::shared_ptr<ZEV::LocalFileHierarchy> hierarchy_;
  boost::shared_ptr<ZEVTest::StandInTransferAPI> api_;
  std::unique_ptr<ZEV::ResumableFileTransferStrategy> strategy_;
};

// Three attempts share one job: the first stops at 20 bytes, the second at 50, and a new strategy
// object on the same databases finishes the rest.
TEST_F(StrategyTest, UploadBrokenTwiceResumesInTheNextPassAndAfterARestart) {
  const FileInformation file = LocalFile("a.txt", kContent);
  api_->failAfter = 20;
  EXPECT_THROW(S().UploadNewFile(file, ServerFolder(), nullptr), FileTransferException);
  auto job = JobDB()->FindJob(file.GetFileID());
  ASSERT_TRUE(job);
  // The upload works from a full copy of the file, so the copy is complete although only 20 bytes
  // were to be sent.
  EXPECT_EQ(kContent, ReadFile(N(job->TempFile)));

  api_->failAfter = 50;  // the next pass gets further
  EXPECT_THROW(S().UploadNewFile(file, ServerFolder(), nullptr), FileTransferException);
  // failAfter is a position in the whole content, not an amount per call: the batch holds 50 bytes
  // after the second attempt, not 20 + 50 = 70.
  EXPECT_EQ(50u, api_->batches.at(L"batch-1").size());

  Restart();
  api_->failAfter = std::string::npos;
  const FileInformation uploaded = S().UploadNewFile(file, ServerFolder(), nullptr);
  EXPECT_EQ(1, api_->slotsOpened) << "a resumed upload opens no new slot";
  EXPECT_EQ(kContent, api_->files.at(uploaded.GetFileID()));
  EXPECT_FALSE(JobDB()->FindJob(file.GetFileID()));
  // The job object read earlier still carries the path, although its row is gone from the database
  // by now.
  EXPECT_FALSE(fs::exists(N(job->TempFile))) << "the upload copy goes with the job";
  EXPECT_EQ(0, JobDB()->GetErrorCount(file.GetFileID())) << "resumable failures are not counted";

  // A second connection to server.db shows that the strategy stored the uploaded file under the ID
  // the server gave it.
  ZEV::SQLiteFileServerDatabase serverDB(W(home_.Sub("server.db")));
  FileInformation stored;
  ASSERT_TRUE(serverDB.GetFileInformation(uploaded.GetFileID(), stored));
  EXPECT_EQ(L"a.txt", stored.GetFileName());
}

TEST_F(StrategyTest, DownloadBrokenTwiceResumesInTheNextPassAndAfterARestart) {
  const FileInformation server = ServerFile(L"d1", kContent);
  api_->failAfter = 30;
  EXPECT_THROW(S().DownloadNewFile(server, Root(), nullptr), FileTransferException);
  auto job = JobDB()->FindJob(L"d1");
  ASSERT_TRUE(job);
  // For a download the temporary file itself is the progress: it holds exactly the first 30 bytes,
  // and 60 after the next attempt. The missing 25 arrive after the restart.
  EXPECT_EQ(kContent.substr(0, 30), ReadFile(N(job->TempFile)));

  api_->failAfter = 60;
  EXPECT_THROW(S().DownloadNewFile(server, Root(), nullptr), FileTransferException);
  EXPECT_EQ(kContent.substr(0, 60), ReadFile(N(job->TempFile)));

  Restart();
  api_->failAfter = std::string::npos;
  const FileInformation local = S().DownloadNewFile(server, Root(), nullptr);
  EXPECT_EQ(kContent, ReadFile(root_ + "/d1.txt"));
  EXPECT_EQ(L"d1.txt", local.GetFileName());
  EXPECT_FALSE(JobDB()->FindJob(L"d1"));
  EXPECT_FALSE(fs::exists(N(job->TempFile)));
}

// A temporary file that already holds the whole content is committed
// without asking the server.
TEST_F(StrategyTest, CompleteDownloadTempFileIsCommittedWithoutARequest) {
  const FileInformation server = ServerFile(L"d2", kContent);
  api_->failAfter = 10;
  EXPECT_THROW(S().DownloadNewFile(server, Root(), nullptr), FileTransferException);
  // The first 10 bytes are there from the broken attempt. Appending the other 75 makes the file
  // complete at 85, as if the pass had been cut short just before the commit.
  std::ofstream(N(JobDB()->FindJob(L"d2")->TempFile), std::ios::binary | std::ios::app)
      << kContent.substr(10);
  // A request of any kind would now throw, so a download that succeeds has used only the temporary
  // file.
  api_->failNow = [] { throw std::runtime_error("no request expected"); };
  S().DownloadNewFile(server, Root(), nullptr);
  EXPECT_EQ(kContent, ReadFile(root_ + "/d2.txt"));
}

// Follows one file through the whole cycle: five counted failures, skip mode, one trial attempt
// after the interval, skip mode again, and a success that wipes the record.
TEST_F(StrategyTest, FifthCountedFailureStartsSkipMode) {
  const FileInformation file = LocalFile("b.txt", kContent);
  const std::string id = N(file.GetFileID());
  api_->failNow = [] { throw ZEV::ServerException(500, "SERVEREXCEPTION"); };
  for (int attempt = 1; attempt <= 5; ++attempt) {
    // Attempts up to the fifth still reach the server and pass its exception on; each raises the
    // stored count by one.
    EXPECT_THROW(S().UploadNewFile(file, ServerFolder(), nullptr), ZEV::ServerException);
    EXPECT_EQ(attempt, JobDB()->GetErrorCount(file.GetFileID()));
  }
  // The fifth failure sets the penalty time itself, so the next call is refused without a
  // transfer. The 60 minutes in the message are the default interval of 3600 seconds.
  EXPECT_GT(JobDB()->FindError(file.GetFileID())->PenaltyTime, 0);
  EXPECT_EQ("Skipping file for 60 minutes. 5 previous attempts have failed. File ID:" + id,
            SkipMessage([&] { S().UploadNewFile(file, ServerFolder(), nullptr); }));

  // Once the interval has passed one attempt runs, and its failure starts a
  // new period at once.
  JobDB()->SetSkipTime(file.GetFileID(), 1000);
  EXPECT_THROW(S().UploadNewFile(file, ServerFolder(), nullptr), ZEV::ServerException);
  // The count goes on from 5 to 6 and does not start again, which is why a single failure is
  // enough for the next skip period.
  EXPECT_EQ(6, JobDB()->GetErrorCount(file.GetFileID()));
  EXPECT_NE("", SkipMessage([&] { S().UploadNewFile(file, ServerFolder(), nullptr); }));

  // A success after skip mode clears the file's record.
  JobDB()->SetSkipTime(file.GetFileID(), 1000);
  // The skip time was set back once more just above; without that the call would be refused even
  // though the server answers again.
  api_->failNow = nullptr;
  S().UploadNewFile(file, ServerFolder(), nullptr);
  EXPECT_FALSE(JobDB()->FindError(file.GetFileID()));
}

TEST_F(StrategyTest, SettingsSetTheThresholdAndIntervalAndNonNumbersAreIgnored) {
  struct Case {
    const wchar_t* threshold;
    const wchar_t* interval;
    int expectedThreshold;
    long long expectedInterval;
  };
  // "12x" gives the default of 3600 and not 12: a value that starts with digits but is not a
  // number is ignored as a whole. Empty settings give the defaults of 5 and 3600 as well.
  const Case cases[] = {{L"1", L"90", 1, 90}, {L"abc", L"12x", 5, 3600}, {L"", L"", 5, 3600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(N(c.threshold));
    ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kFileErrorThreshold, c.threshold);
    ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kFileSkipInterval, c.interval);
    // The settings are checked on a newly built strategy, so each change is followed by a restart.
    Restart();
    EXPECT_EQ(c.expectedThreshold, S().GetErrorThreshold());
    EXPECT_EQ(c.expectedInterval, S().GetSkipInterval());
  }
  // Threshold 1, 90 seconds: the first failure is counted without a
  // penalty; the next check starts skip mode and reports one minute.
  ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kFileErrorThreshold, L"1");
  ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kFileSkipInterval, L"90");
  Restart();
  const FileInformation server = ServerFile(L"d3", kContent);
  api_->failNow = [] { throw ZEV::ServerException(503, "SERVEREXCEPTION"); };
  EXPECT_THROW(S().DownloadNewFile(server, Root(), nullptr), ZEV::ServerException);
  // With a threshold of 1 the count has reached the limit, but the record has no penalty yet.
  EXPECT_EQ(0, JobDB()->FindError(L"d3")->PenaltyTime);
  // 90 seconds are reported as whole minutes: 90 / 60 gives 1. The wording differs from the
  // "Skipping file" message because this call starts skip mode, while that one meets a period
  // already running.
  EXPECT_EQ("File transfer has failed 1 times. File will be ignored for 1 minutes. File ID:d3",
            SkipMessage([&] { S().DownloadNewFile(server, Root(), nullptr); }));
}

TEST_F(StrategyTest, ServerErrorCode16151RemovesTheUploadJobUncounted) {
  const FileInformation file = LocalFile("c.txt", kContent);
  api_->failAfter = 10;
  EXPECT_THROW(S().UploadNewFile(file, ServerFolder(), nullptr), FileTransferException);
  // The path must be read now, as the second attempt deletes the job that holds it.
  const std::wstring temp = JobDB()->FindJob(file.GetFileID())->TempFile;
  api_->failNow = [] { throw ZEV::ServerException(409, 16151, L"gone", L"", 409, L""); };
  EXPECT_THROW(S().UploadNewFile(file, ServerFolder(), nullptr), ZEV::ServerException);
  EXPECT_FALSE(JobDB()->FindJob(file.GetFileID()));
  EXPECT_FALSE(fs::exists(N(temp)));
  // A ServerException normally counts against the file, as the 500 in the skip-mode test does.
  // This error code is an exception to that: the job and its copy go, but the count stays at 0.
  EXPECT_EQ(0, JobDB()->GetErrorCount(file.GetFileID()));
}

// The server no longer knows the batch of an upload job (it finalised the
// batch for a pass cut short before the answer): a resumed job, of a new or a
// changed file, gives way to a fresh upload in the same call; an upload that
// was not resumed is not repeated.
TEST_F(StrategyTest, FinaliseOfASpentBatchUploadsAfreshOnlyWhenResumed) {
  struct Case {
    const char* name;
    bool resumed;
    bool modified;
  };
  const Case cases[] = {{"new file, resumed", true, false},
                        {"changed file, resumed", true, true},
                        {"new file, not resumed", false, false},
                        {"changed file, not resumed", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    api_->slotsOpened = 0;
    api_->batches.clear();
    api_->spent.clear();
    const FileInformation file = LocalFile(std::string(c.name) + ".txt", kContent);
    const FileInformation server = ServerFile(L"s-" + W(c.name), "older content");
    // One call for both kinds of upload: a changed file names the server file it replaces, a new
    // file names the target folder.
    auto upload = [&] {
      return c.modified ? S().UploadUpdatedFile(file, server, nullptr)
                        : S().UploadNewFile(file, ServerFolder(), nullptr);
    };
    api_->spent.insert(L"batch-1");
    if (c.resumed) {
      // The transfer stops at 10 bytes, before the batch could be finalised, so the spent batch is
      // first noticed when the second call resumes the job.
      api_->failAfter = 10;
      EXPECT_THROW(upload(), FileTransferException);
      api_->failAfter = std::string::npos;
    }
    const std::wstring temp = c.resumed ? JobDB()->FindJob(file.GetFileID())->TempFile : L"";
    if (c.resumed) {
      const FileInformation uploaded = upload();
      // One slot was opened by the broken attempt and one by the fresh upload inside the second
      // call. The caller sees a success and no failure is counted.
      EXPECT_EQ(2, api_->slotsOpened);
      EXPECT_EQ(kContent, api_->files.at(uploaded.GetFileID()));
      EXPECT_EQ(0, JobDB()->GetErrorCount(file.GetFileID()));
      EXPECT_FALSE(fs::exists(N(temp)));
    } else {
      EXPECT_THROW(upload(), ZEV::ServerException);
      // Only one slot: the refusal goes to the caller and counts as one failure, because a repeat
      // is reserved for resumed jobs.
      EXPECT_EQ(1, api_->slotsOpened);
      EXPECT_EQ(1, JobDB()->GetErrorCount(file.GetFileID()));
      EXPECT_FALSE(fs::exists(N(temp)));
    }
    EXPECT_FALSE(JobDB()->FindJob(file.GetFileID()));
  }
}

// The temporary file holds more than the server file: the server answers
// 416; the job goes and the failure counts twice (resume step and table).
TEST_F(StrategyTest, HTTP416WhileResumingADownloadRemovesTheJob) {
  const FileInformation server = ServerFile(L"d4", kContent);
  api_->failAfter = 40;
  EXPECT_THROW(S().DownloadNewFile(server, Root(), nullptr), FileTransferException);
  const std::wstring temp = JobDB()->FindJob(L"d4")->TempFile;
  // The server file shrinks to 10 bytes while the temporary file holds 40, so the resume asks for
  // a range that starts beyond the end of the file.
  api_->files[L"d4"] = kContent.substr(0, 10);
  EXPECT_THROW(S().DownloadNewFile(server, Root(), nullptr), ZEV::ServerException);
  EXPECT_FALSE(JobDB()->FindJob(L"d4"));
  EXPECT_FALSE(fs::exists(N(temp)));
  EXPECT_EQ(2, JobDB()->GetErrorCount(L"d4"));
}

TEST_F(StrategyTest, AnAbortedPassDoesNotCountAndKeepsTheJob) {
  const FileInformation file = LocalFile("e.txt", kContent);
  const FileInformation server = ServerFile(L"d5", kContent);
  api_->failAfter = 10;
  EXPECT_THROW(S().UploadNewFile(file, ServerFolder(), nullptr), FileTransferException);
  EXPECT_THROW(S().DownloadNewFile(server, Root(), nullptr), FileTransferException);
  api_->failNow = [] { throw ZEV::OperationAbortedException(); };
  // Six rounds are one more than the default threshold of 5. If aborts were counted, a later round
  // would throw the skip-mode FileTransferException and not the abort.
  for (int pass = 0; pass < 6; ++pass) {
    EXPECT_THROW(S().UploadNewFile(file, ServerFolder(), nullptr), ZEV::OperationAbortedException);
    EXPECT_THROW(S().DownloadNewFile(server, Root(), nullptr), ZEV::OperationAbortedException);
  }
  // There is no error record at all, so neither the aborts nor the two interrupted transfers
  // before them left one.
  EXPECT_FALSE(JobDB()->FindError(file.GetFileID()));
  EXPECT_FALSE(JobDB()->FindError(L"d5"));
  EXPECT_TRUE(JobDB()->FindJob(file.GetFileID()));
  EXPECT_TRUE(JobDB()->FindJob(L"d5"));
}

TEST_F(StrategyTest, ResetFileTrackingEmptiesBothTablesAndDeletesTheTempFiles) {
  const FileInformation file = LocalFile("f.txt", kContent);
  const FileInformation server = ServerFile(L"d6", kContent);
  api_->failAfter = 10;
  EXPECT_THROW(S().UploadNewFile(file, ServerFolder(), nullptr), FileTransferException);
  EXPECT_THROW(S().DownloadNewFile(server, Root(), nullptr), FileTransferException);
  const std::wstring uploadTemp = JobDB()->FindJob(file.GetFileID())->TempFile;
  const std::wstring downloadTemp = JobDB()->FindJob(L"d6")->TempFile;
  // Interrupted transfers leave no error record, so one is added by hand under another ID. That
  // gives the reset something to clear in the error table too.
  JobDB()->CreateError(L"other", ZEV::FSA_UploadNewFile);

  S().ResetFileTracking();
  EXPECT_FALSE(JobDB()->FindJob(file.GetFileID()));
  EXPECT_FALSE(JobDB()->FindJob(L"d6"));
  EXPECT_FALSE(JobDB()->FindError(L"other"));
  EXPECT_FALSE(fs::exists(N(uploadTemp)));
  EXPECT_FALSE(fs::exists(N(downloadTemp)));

  // The strategy goes on with a fresh database.
  api_->failAfter = std::string::npos;
  // With the job gone the download starts from the beginning and needs a working job database
  // again.
  S().DownloadNewFile(server, Root(), nullptr);
  EXPECT_EQ(kContent, ReadFile(root_ + "/d6.txt"));
}

TEST_F(StrategyTest, ResetFileTrackingWithoutADatabaseFileDoesNothing) {
  // Building the strategy does not create the job database; this precondition keeps the last check
  // meaningful. The test looks only at the path and opens no connection of its own.
  ASSERT_FALSE(fs::exists(N(JobDatabasePath())));
  S().ResetFileTracking();
  EXPECT_FALSE(fs::exists(N(JobDatabasePath())));
}

TEST_F(StrategyTest, ResetFileResumingDeletesTheJobsAndTheirTempFilesKeepsErrors) {
  const FileInformation server = ServerFile(L"d7", kContent);
  api_->failAfter = 10;
  EXPECT_THROW(S().DownloadNewFile(server, Root(), nullptr), FileTransferException);
  const std::wstring temp = JobDB()->FindJob(L"d7")->TempFile;
  // The error gets the same ID as the job, so the checks below show that each of the two resets
  // clears its own table and leaves the other alone.
  JobDB()->CreateError(L"d7", ZEV::FSA_DownloadNewFile);
  S().ResetFileResuming();
  EXPECT_FALSE(JobDB()->FindJob(L"d7"));
  EXPECT_FALSE(fs::exists(N(temp)));
  EXPECT_TRUE(JobDB()->FindError(L"d7"));
  // The counterpart to the call above: it removes the error record that ResetFileResuming kept.
  S().ResetFileSkipping();
  EXPECT_FALSE(JobDB()->FindError(L"d7"));
}

TEST_F(StrategyTest, StartUpDeletesOrphanedTempFilesAndKeepsTheJobs) {
  const FileInformation server = ServerFile(L"d8", kContent);
  api_->failAfter = 10;
  EXPECT_THROW(S().DownloadNewFile(server, Root(), nullptr), FileTransferException);
  // This path belongs to a stored job, which is what sets it apart from the orphans created below.
  const std::wstring held = JobDB()->FindJob(L"d8")->TempFile;
  const std::string temp = N(ZEVFS::GetPrivateTempFolder());
  // The two orphans carry the name prefixes the clean-up goes by, one for upload copies and one
  // for downloads. The third file has neither and must survive, since a clean-up by folder alone
  // would delete files of others.
  const std::string orphanCopy = temp + "/tarnwick-orphan1";
  const std::string orphanDownload = temp + "/.tarnwick-download-orphan2";
  const std::string unrelated = temp + "/something-else";
  for (const std::string& path : {orphanCopy, orphanDownload, unrelated}) {
    std::ofstream(path) << "x";
  }
  // The clean-up runs while the new strategy is being built, so no transfer has to start first.
  Restart();
  EXPECT_FALSE(fs::exists(orphanCopy));
  EXPECT_FALSE(fs::exists(orphanDownload));
  EXPECT_TRUE(fs::exists(unrelated));
  // The file of the stored job survives, so its first 10 bytes are still there for the download
  // that follows.
  EXPECT_TRUE(fs::exists(N(held)));
  api_->failAfter = std::string::npos;
  S().DownloadNewFile(server, Root(), nullptr);
  EXPECT_EQ(kContent, ReadFile(root_ + "/d8.txt"));
}

}  // namespace
