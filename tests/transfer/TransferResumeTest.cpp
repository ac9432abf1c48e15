// ctest-label: component
// The transfer strategy over the real transfer clients and a signed-in session
// against the reference server: transfers the server keeps cutting off resume
// where they stopped, in the next pass and after a restart.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "localdb/RecordPropertyNames.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "serverapi/CallFrameworkFixture.h"
#include "support/FileContents.h"
#include "support/RandomBytes.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "support/WideText.h"
#include "transfer/ResumableFileTransferStrategy.h"
#include "transfer/SQLiteFileTransferJobDatabase.h"
#include "transfer/TransferPause.h"
#include "transfer/UploadPrefetcher.h"
#include "transfer/WorkspaceTransferAPI.h"

namespace {

namespace fs = std::filesystem;
using ZEVRef::FaultInjector;
using ZEVTest::N;
using ZEVTest::RandomBytes;
using ZEVTest::ReadFile;
using ZEVTest::W;

class TransferResumeTest : public ZEVTest::CallFrameworkFixture {
 protected:
  static constexpr std::size_t kSize = 1024 * 1024;
  static constexpr std::uint64_t kCut = 128 * 1024;
  // Attempts one transfer makes within a pass.
  static constexpr int kUploadAttemptsPerPass = 3;
  static constexpr int kDownloadAttemptsPerPass = 3;

  void SetUp() override {
    CallFrameworkFixture::SetUp();
    ZEV::IPreferences::Instance()->SetSetting(ZEV::TransferPause::kWaitsKey, L"0,0");
    // Both workspace folders, so that the configuration counts as valid.
    const auto raw = ZEV::IConfiguration::RawFactory();
    root_ = N(raw->GetWorkspaceUserFolderspec());
    fs::create_directories(root_);
    fs::create_directories(N(raw->GetWorkspaceAdminFolderspec()));
    hierarchy_ = boost::make_shared<ZEV::LocalFileHierarchy>(W(root_), W(home_.Sub("lwv.db")),
                                                             W(home_.Sub("syncid.db")), L"", true);
    api_ = boost::make_shared<ZEV::WorkspaceTransferAPI>(session_);
    serverRoot_.SetFolderID(L"0");
    Restart();
  }
  void TearDown() override {
    strategy_.reset();
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::TransferPause::kWaitsKey);
    server_->Faults().Clear();
    CallFrameworkFixture::TearDown();
  }

  // A new strategy object on the same databases, as after a restart.
  void Restart() {
    strategy_.reset();
    strategy_ = std::make_unique<ZEV::ResumableFileTransferStrategy>(W(home_.Sub("server.db")),
                                                                     api_, hierarchy_, nullptr);
  }

  // The next `count` requests are cut off `kCut` bytes into their bodies.
  void Cut(const std::string& path, const std::string& method, int count) {
    server_->Faults().Add(FaultInjector::Rule::Drop(path, kCut, count, method));
  }

  // big.bin with `bytes` in the workspace, whose upload every attempt of a pass cuts off: its job
  // stays with a batch that holds a part of the file. Answers the local record.
  ZEV::FileInformation CutUploadOfBigFile(const std::string& bytes) {
    std::ofstream(root_ + "/big.bin", std::ios::binary) << bytes;
    hierarchy_->Update(nullptr, false);
    const ZEV::FileInformation local = hierarchy_->GetFileInformationForPath(W(root_ + "/big.bin"));
    // The uploader gives up at once on the cut's 500 answer, but retries when the cut reaches it
    // as a send failure: cutting every attempt makes the pass fail either way.
    Cut("/xmlupload/", "POST", kUploadAttemptsPerPass);
    EXPECT_ANY_THROW(strategy_->UploadNewFile(local, serverRoot_, nullptr));
    server_->Faults().Clear();
    return local;
  }

  // What the server holds is `bytes`, byte for byte: big.bin goes from the workspace and the
  // server file comes down in its place.
  void ExpectServerHolds(const ZEV::FileInformation& uploaded, const std::string& bytes) {
    strategy_.reset();
    fs::remove(root_ + "/big.bin");
    hierarchy_->Update(nullptr, false);
    Restart();
    strategy_->DownloadNewFile(uploaded, hierarchy_->GetTopLevelFolder(), nullptr);
    EXPECT_EQ(bytes, ReadFile(root_ + "/" + N(uploaded.GetFileName())));
  }

  boost::shared_ptr<ZEV::FileTransferJob> Job(const std::wstring& id) {
    return ZEV::SQLiteFileTransferJobDatabase(
               ZEV::AppManager()->GetConfiguration()->GetWorkspaceFileJobDatabaseFilespec())
        .FindJob(id);
  }

  ZEVTest::TempHome home_;
  std::string root_;
  ZEV::FolderInformation serverRoot_;
  boost::shared_ptr<ZEV::LocalFileHierarchy> hierarchy_;
  boost::shared_ptr<ZEV::WorkspaceTransferAPI> api_;
  std::unique_ptr<ZEV::ResumableFileTransferStrategy> strategy_;
};

TEST_F(TransferResumeTest, CutUploadResumesInTheNextPassAndAfterARestart) {
  const std::string bytes = RandomBytes(kSize, 1);
  const ZEV::FileInformation local = CutUploadOfBigFile(bytes);
  const auto job = Job(local.GetFileID());
  ASSERT_TRUE(job);
  ASSERT_FALSE(job->BatchID.empty());

  Cut("/xmlupload/", "POST", kUploadAttemptsPerPass);
  EXPECT_ANY_THROW(strategy_->UploadNewFile(local, serverRoot_, nullptr));
  server_->Faults().Clear();
  ASSERT_TRUE(Job(local.GetFileID()));
  EXPECT_EQ(job->BatchID, Job(local.GetFileID())->BatchID) << "the next pass keeps the slot";

  Restart();
  // A request for a new upload slot would fail: the job's slot must serve.
  FaultInjector::Rule noNewSlot;
  noNewSlot.kind = FaultInjector::Kind::kStatus;
  noNewSlot.pathPrefix = "/files/data";
  noNewSlot.method = "POST";
  noNewSlot.count = 1;
  server_->Faults().Add(noNewSlot);
  const ZEV::FileInformation uploaded = strategy_->UploadNewFile(local, serverRoot_, nullptr);
  EXPECT_EQ(1u, server_->Faults().Describe().size()) << "a new upload slot was asked for";
  server_->Faults().Clear();
  EXPECT_FALSE(Job(local.GetFileID()));
  EXPECT_EQ(bytes.size(), uploaded.GetFileSize());
  ExpectServerHolds(uploaded, bytes);
}

// A batch left idle for twice its lifetime is forgotten by the host, whose status query then
// answers 404: the stored job can never go on, so the same pass sends the file whole in a new slot.
TEST_F(TransferResumeTest, ResumedUploadWhoseBatchTheHostForgotGoesUpAfresh) {
  const std::string bytes = RandomBytes(kSize, 3);
  std::ofstream(root_ + "/small.txt", std::ios::binary) << "opens a slot";
  const ZEV::FileInformation local = CutUploadOfBigFile(bytes);
  const auto job = Job(local.GetFileID());
  ASSERT_TRUE(job);

  ZEVRef::ServerLimits limits = server_->Limits();
  limits.uploadLifetimeSeconds = 10;
  server_->SetLimits(limits);
  server_->SetClockOffset(60, 600);
  // The host sweeps its old batches when it opens a slot.
  strategy_->UploadNewFile(hierarchy_->GetFileInformationForPath(W(root_ + "/small.txt")),
                           serverRoot_, nullptr);

  const ZEV::FileInformation uploaded = strategy_->UploadNewFile(local, serverRoot_, nullptr);
  EXPECT_FALSE(Job(local.GetFileID()));
  EXPECT_FALSE(fs::exists(N(job->TempFile))) << "the spent job's copy stays behind";
  EXPECT_EQ(bytes.size(), uploaded.GetFileSize());
  ExpectServerHolds(uploaded, bytes);
}

TEST_F(TransferResumeTest, CutDownloadResumesInTheNextPassAndAfterARestart) {
  const std::string bytes = RandomBytes(kSize, 2);
  std::ofstream(root_ + "/source.bin", std::ios::binary) << bytes;
  hierarchy_->Update(nullptr, false);
  const ZEV::FileInformation server = strategy_->UploadNewFile(
      hierarchy_->GetFileInformationForPath(W(root_ + "/source.bin")), serverRoot_, nullptr);
  fs::remove(root_ + "/source.bin");
  hierarchy_->Update(nullptr, false);

  Cut("/files/", "GET", kDownloadAttemptsPerPass);
  EXPECT_ANY_THROW(strategy_->DownloadNewFile(server, hierarchy_->GetTopLevelFolder(), nullptr));
  const auto job = Job(server.GetFileID());
  ASSERT_TRUE(job);
  const auto firstPass = fs::file_size(N(job->TempFile));
  EXPECT_GE(firstPass, kCut);

  Cut("/files/", "GET", kDownloadAttemptsPerPass);
  EXPECT_ANY_THROW(strategy_->DownloadNewFile(server, hierarchy_->GetTopLevelFolder(), nullptr));
  EXPECT_GT(fs::file_size(N(job->TempFile)), firstPass) << "the next pass went on from there";
  EXPECT_FALSE(fs::exists(root_ + "/source.bin")) << "nothing half-done reaches the workspace";

  Restart();
  strategy_->DownloadNewFile(server, hierarchy_->GetTopLevelFolder(), nullptr);
  EXPECT_TRUE(server_->Faults().Describe().empty());
  EXPECT_EQ(bytes, ReadFile(root_ + "/source.bin"));
  EXPECT_FALSE(Job(server.GetFileID()));
  EXPECT_FALSE(fs::exists(N(job->TempFile)));
}

// Download temporary files in the private temporary folder.
std::vector<std::string> DownloadTempFiles() {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(N(ZEVFS::GetPrivateTempFolder()))) {
    if (entry.path().filename().string().rfind(".tarnwick-download-", 0) == 0) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

class DownloadAheadTest : public TransferResumeTest {
 protected:
  static constexpr int kFiles = 5;

  void SetUp() override {
    TransferResumeTest::SetUp();
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = Name(i);
      std::ofstream(root_ + "/" + name, std::ios::binary) << Bytes(i);
      hierarchy_->Update(nullptr, false);
      files_.push_back(strategy_->UploadNewFile(
          hierarchy_->GetFileInformationForPath(W(root_ + "/" + name)), serverRoot_, nullptr));
      fs::remove(root_ + "/" + name);
    }
    hierarchy_->Update(nullptr, false);
  }

  static std::string Name(int i) { return "ahead" + std::to_string(i) + ".txt"; }
  static std::string Bytes(int i) { return RandomBytes(3000 + 100 * i, 40 + i); }

  std::vector<ZEV::FileInformation> files_;
};

// With every download held by the server, the downloads offered ahead wait there together; each
// reaches its name only in its own download call, in the caller's order.
TEST_F(DownloadAheadTest, OfferedDownloadsOverlapAndLandOnlyInTheirOwnCall) {
  server_->Faults().Add(FaultInjector::Rule::Delay("/files/", 200, 1000, "GET"));
  for (const ZEV::FileInformation& file : files_) {
    EXPECT_TRUE(strategy_->PrefetchDownload(file, 0));
  }
  // The peak, not the present count: each request is held only briefly, and a look between
  // two of them would miss the moment they overlapped.
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server_->PeakRequestsHeld() >= 3; },
                               std::chrono::seconds(60)));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_FALSE(fs::exists(root_ + "/" + Name(i))) << "landed before its download";
    strategy_->DownloadNewFile(files_[i], hierarchy_->GetTopLevelFolder(), nullptr);
    EXPECT_EQ(Bytes(i), ReadFile(root_ + "/" + Name(i)));
    EXPECT_FALSE(Job(files_[i].GetFileID()));
  }
  EXPECT_GE(server_->PeakRequestsHeld(), 3u);
  EXPECT_TRUE(DownloadTempFiles().empty());
}

// Bytes fetched ahead are only ever a candidate: given up, or fetched for another revision than
// the one downloaded, they leave nothing behind and the download fetches the right bytes itself.
TEST_F(DownloadAheadTest, UnusedFetchesLeaveNothingBehind) {
  server_->Faults().Add(FaultInjector::Rule::Delay("/files/", 300, 1000, "GET"));
  for (const ZEV::FileInformation& file : files_) {
    strategy_->PrefetchDownload(file, 0);
  }
  ASSERT_TRUE(
      ZEVTest::WaitFor([&] { return server_->RequestsHeld() >= 2; }, std::chrono::seconds(60)));
  strategy_->DiscardPrefetches(false);
  EXPECT_TRUE(DownloadTempFiles().empty());
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_FALSE(fs::exists(root_ + "/" + Name(i)));
  }
  server_->Faults().Clear();

  // The fetch ahead is of the first revision; the server's file has changed since.
  strategy_->PrefetchDownload(files_[0], 0);
  std::ofstream(root_ + "/changed.txt", std::ios::binary) << "the second revision";
  hierarchy_->Update(nullptr, false);
  const ZEV::FileInformation second = strategy_->UploadUpdatedFile(
      hierarchy_->GetFileInformationForPath(W(root_ + "/changed.txt")), files_[0], nullptr);
  fs::remove(root_ + "/changed.txt");
  hierarchy_->Update(nullptr, false);
  ASSERT_NE(files_[0].GetContentVersion(), second.GetContentVersion());
  strategy_->DownloadNewFile(second, hierarchy_->GetTopLevelFolder(), nullptr);
  EXPECT_EQ("the second revision", ReadFile(root_ + "/" + N(second.GetFileName())));
  strategy_->DiscardPrefetches(false);
  EXPECT_TRUE(DownloadTempFiles().empty());
}

// Upload copies in the private temporary folder.
std::vector<std::string> UploadCopies() {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(N(ZEVFS::GetPrivateTempFolder()))) {
    if (entry.path().filename().string().rfind("tarnwick-", 0) == 0) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// The walk's own upload sends a copy of the file under the size its pass read: a file edited
// since (longer, the same size, shorter) goes nowhere this time, neither cut short nor mixed
// under the old record, and leaves no copy or job; the upload of the edited version sends it.
TEST_F(TransferResumeTest, AFileEditedSinceThePassReadItWaitsForTheNextPass) {
  const std::string path = root_ + "/big.bin";
  std::ofstream(path, std::ios::binary) << RandomBytes(4000, 90);
  hierarchy_->Update(nullptr, false);
  const ZEV::FileInformation read = hierarchy_->GetFileInformationForPath(W(path));
  int edits = 0;
  for (std::size_t size : {6000u, 4000u, 1000u}) {
    SCOPED_TRACE(size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << RandomBytes(size, 91);
    // An edit of the same size shows in the modification time.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(++edits));
    try {
      strategy_->UploadNewFile(read, serverRoot_, nullptr);
      ADD_FAILURE() << "the edited file went up under the record its pass read";
    } catch (const ZEV::FileTransferException& e) {
      EXPECT_EQ(ZEV::FileTransferException::FileVersionConflict, e.Code());
    }
    EXPECT_FALSE(Job(read.GetFileID()));
    EXPECT_TRUE(UploadCopies().empty());
  }
  hierarchy_->Update(nullptr, false);
  const ZEV::FileInformation edited = hierarchy_->GetFileInformationForPath(W(path));
  ExpectServerHolds(strategy_->UploadNewFile(edited, serverRoot_, nullptr), RandomBytes(1000, 91));
}

class UploadAheadTest : public TransferResumeTest {
 protected:
  static constexpr int kFiles = 5;

  void SetUp() override {
    options_.recordRequests = true;
    TransferResumeTest::SetUp();
    for (int i = 0; i < kFiles; ++i) {
      std::ofstream(root_ + "/" + Name(i), std::ios::binary) << Bytes(i);
    }
    hierarchy_->Update(nullptr, false);
    for (int i = 0; i < kFiles; ++i) {
      files_.push_back(hierarchy_->GetFileInformationForPath(W(root_ + "/" + Name(i))));
    }
  }

  static std::string Name(int i) { return "up" + std::to_string(i) + ".txt"; }
  // Small files, sent from memory; a fixture below makes them too large for that.
  std::string Bytes(int i) const { return RandomBytes(smallest_ + 100 * i, 60 + i); }

  std::size_t smallest_ = 3000;

  // Rewrites the first file with `bytes`; answers its new local record.
  ZEV::FileInformation RewriteFirstFile(const std::string& bytes) {
    std::ofstream(root_ + "/" + Name(0), std::ios::binary | std::ios::trunc) << bytes;
    hierarchy_->Update(nullptr, false);
    return hierarchy_->GetFileInformationForPath(W(root_ + "/" + Name(0)));
  }

  // The server's files, fetched afresh into the emptied workspace, hold `expected` by name.
  void ExpectServerFiles(const std::vector<ZEV::FileInformation>& uploaded,
                         const std::vector<std::string>& expected) {
    for (const ZEV::FileInformation& file : uploaded) {
      fs::remove(root_ + "/" + N(file.GetFileName()));
    }
    hierarchy_->Update(nullptr, false);
    for (std::size_t i = 0; i < uploaded.size(); ++i) {
      strategy_->DownloadNewFile(uploaded[i], hierarchy_->GetTopLevelFolder(), nullptr);
      EXPECT_EQ(expected[i], ReadFile(root_ + "/" + N(uploaded[i].GetFileName())));
    }
  }

  // Offers every file ahead with the server holding each request below `heldPath`, waits until
  // `atOnce` of them are held together, then uploads each file in its turn: none keeps a job or a
  // copy, and the server holds each file's bytes.
  void UploadEveryFileOfferedAhead(const std::string& heldPath, bool finaliseAhead,
                                   std::uint64_t atOnce) {
    server_->Faults().Add(FaultInjector::Rule::Delay(heldPath, 200, 1000, "POST"));
    for (const ZEV::FileInformation& file : files_) {
      EXPECT_TRUE(strategy_->PrefetchUpload(file, &serverRoot_, nullptr, finaliseAhead, 0));
    }
    // The peak: each request is held only briefly, and a look between two holds would miss
    // their overlap.
    ASSERT_TRUE(ZEVTest::WaitFor([&] { return server_->PeakRequestsHeld() >= atOnce; },
                                 std::chrono::seconds(60)))
        << "the requests did not overlap";
    std::vector<ZEV::FileInformation> uploaded;
    std::vector<std::string> expected;
    for (int i = 0; i < kFiles; ++i) {
      uploaded.push_back(strategy_->UploadNewFile(files_[i], serverRoot_, nullptr));
      expected.push_back(Bytes(i));
      EXPECT_FALSE(Job(files_[i].GetFileID()));
    }
    strategy_->DiscardPrefetches(true);
    EXPECT_GE(server_->PeakRequestsHeld(), atOnce);
    EXPECT_TRUE(UploadCopies().empty());
    server_->Faults().Clear();
    ExpectServerFiles(uploaded, expected);
  }

  // Offers every file ahead with the sends held by the server, and ends the walk (cut short, or
  // having given every file its turn) once at least two of them are in flight.
  void EndWalkWhileSending(bool walkedEveryFile) {
    server_->Faults().Add(FaultInjector::Rule::Delay("/xmlupload/", 300, 1000, "POST"));
    for (const ZEV::FileInformation& file : files_) {
      strategy_->PrefetchUpload(file, &serverRoot_, nullptr, false, 0);
    }
    ASSERT_TRUE(
        ZEVTest::WaitFor([&] { return server_->RequestsHeld() >= 2; }, std::chrono::seconds(60)));
    strategy_->DiscardPrefetches(walkedEveryFile);
    server_->Faults().Clear();
  }

  std::vector<ZEV::FileInformation> files_;
};

// With every upload's bytes held by the server, the uploads offered ahead wait there together;
// each is finalised in its own upload call, which sends nothing more.
TEST_F(UploadAheadTest, OfferedUploadsOverlapAndAreFinalisedInTheirOwnCall) {
  ASSERT_NO_FATAL_FAILURE(UploadEveryFileOfferedAhead("/xmlupload/", false, 3));
  EXPECT_EQ(static_cast<std::uint64_t>(kFiles), server_->UploadPostsEnded())
      << "a file's bytes went up twice";
}

// Bytes sent ahead belong to the version offered: a file rewritten once they are on their way
// goes up with its new bytes, and its record never pairs the new version with the old bytes.
TEST_F(UploadAheadTest, FileChangedAfterItsBytesWereSentGoesUpWithItsNewBytes) {
  server_->Faults().Add(FaultInjector::Rule::Delay("/xmlupload/", 300, 1, "POST"));
  ASSERT_TRUE(strategy_->PrefetchUpload(files_[0], &serverRoot_, nullptr, false, 0));
  ASSERT_TRUE(
      ZEVTest::WaitFor([&] { return server_->RequestsHeld() >= 1; }, std::chrono::seconds(60)));
  const std::string rewritten = RandomBytes(5000, 99);
  const ZEV::FileInformation changed = RewriteFirstFile(rewritten);
  ASSERT_EQ(files_[0].GetFileID(), changed.GetFileID());
  ASSERT_NE(files_[0].GetContentVersion(), changed.GetContentVersion());

  const ZEV::FileInformation uploaded = strategy_->UploadNewFile(changed, serverRoot_, nullptr);
  EXPECT_EQ(rewritten.size(), uploaded.GetFileSize());
  strategy_->DiscardPrefetches(false);
  EXPECT_TRUE(UploadCopies().empty());
  ExpectServerFiles({uploaded}, {rewritten});
}

// A send ahead holds its resume job, with its copy, before its first byte moves, as the walk's own
// upload does: cut off by the network, it leaves the job to the upload, which goes on in the same
// batch (no new slot can be had here) instead of sending the file again whole.
TEST_F(UploadAheadTest, SendAheadCutOffIsResumedFromItsJob) {
  const std::string bytes = RandomBytes(kSize, 70);
  std::ofstream(root_ + "/big.bin", std::ios::binary) << bytes;
  hierarchy_->Update(nullptr, false);
  const ZEV::FileInformation local = hierarchy_->GetFileInformationForPath(W(root_ + "/big.bin"));
  Cut("/xmlupload/", "POST", 1);
  ASSERT_TRUE(strategy_->PrefetchUpload(local, &serverRoot_, nullptr, false, 0));
  ASSERT_TRUE(
      ZEVTest::WaitFor([&] { return Job(local.GetFileID()) != nullptr; }, std::chrono::seconds(60)))
      << "the send ahead posted no job";
  EXPECT_TRUE(fs::exists(N(Job(local.GetFileID())->TempFile)));

  server_->Faults().Add(FaultInjector::Rule::Status("/files/data", 500, 1000, "POST"));
  const ZEV::FileInformation uploaded = strategy_->UploadNewFile(local, serverRoot_, nullptr);
  server_->Faults().Clear();
  EXPECT_FALSE(Job(local.GetFileID()));
  EXPECT_TRUE(UploadCopies().empty());
  ExpectServerHolds(uploaded, bytes);
}

// Sends the walk passes over, or whose bytes were sent for another destination, leave neither a
// job nor a copy behind, and the uploads go on as ever.
TEST_F(UploadAheadTest, SendsPassedOverOrForAnotherPlaceLeaveNothingBehind) {
  server_->Faults().Add(FaultInjector::Rule::Delay("/xmlupload/", 300, 1000, "POST"));
  for (int i = 0; i < 3; ++i) {
    strategy_->PrefetchUpload(files_[i], &serverRoot_, nullptr, false, 0);
  }
  ASSERT_TRUE(
      ZEVTest::WaitFor([&] { return server_->RequestsHeld() >= 2; }, std::chrono::seconds(60)));
  // The walk decided otherwise for the first two files.
  const ZEV::FileInformation third = strategy_->UploadNewFile(files_[2], serverRoot_, nullptr);
  strategy_->DiscardPrefetches(false);
  EXPECT_TRUE(UploadCopies().empty());
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(Job(files_[i].GetFileID())) << "a send given up left its job: " << i;
  }
  server_->Faults().Clear();

  // Offered into one folder, uploaded into another: the bytes sent ahead are not used.
  ZEV::FolderInformation elsewhere;
  elsewhere.SetFolderID(L"no-such-folder");
  ASSERT_TRUE(strategy_->PrefetchUpload(files_[3], &elsewhere, nullptr, false, 0));
  const ZEV::FileInformation fourth = strategy_->UploadNewFile(files_[3], serverRoot_, nullptr);
  strategy_->DiscardPrefetches(false);
  EXPECT_TRUE(UploadCopies().empty());
  ExpectServerFiles({third, fourth}, {Bytes(2), Bytes(3)});
}

// Files too large to be sent from memory: each send ahead holds a copy and a resume job.
class UploadAheadFromCopiesTest : public UploadAheadTest {
 protected:
  UploadAheadFromCopiesTest() { smallest_ = ZEV::UploadPrefetcher::kSentFromMemory + 1; }
};

// Sends still untaken when the walk ends (cut short by a stop, say) keep their jobs: the next
// upload of each file goes on in the batch already opened (no new slot can be had here) rather
// than sending again what was sent.
TEST_F(UploadAheadFromCopiesTest, SendsUntakenWhenTheWalkEndsAreLeftToResume) {
  ASSERT_NO_FATAL_FAILURE(EndWalkWhileSending(false));

  std::vector<int> withJob;
  std::vector<int> withoutJob;
  for (int i = 0; i < kFiles; ++i) {
    const boost::shared_ptr<ZEV::FileTransferJob> job = Job(files_[i].GetFileID());
    (job ? withJob : withoutJob).push_back(i);
    if (job) {
      EXPECT_TRUE(fs::exists(N(job->TempFile))) << i;
    }
  }
  ASSERT_GE(withJob.size(), 2u) << "sends in flight at the end of the walk left no job";
  EXPECT_EQ(withJob.size(), UploadCopies().size()) << "a copy that no job holds";

  std::vector<ZEV::FileInformation> uploaded;
  std::vector<std::string> expected;
  server_->Faults().Add(FaultInjector::Rule::Status("/files/data", 500, 1000, "POST"));
  for (int i : withJob) {
    uploaded.push_back(strategy_->UploadNewFile(files_[i], serverRoot_, nullptr));
    expected.push_back(Bytes(i));
  }
  server_->Faults().Clear();
  for (int i : withoutJob) {
    uploaded.push_back(strategy_->UploadNewFile(files_[i], serverRoot_, nullptr));
    expected.push_back(Bytes(i));
  }
  for (const ZEV::FileInformation& file : files_) {
    EXPECT_FALSE(Job(file.GetFileID()));
  }
  EXPECT_TRUE(UploadCopies().empty());
  ExpectServerFiles(uploaded, expected);
}

// A small file is sent from memory, with neither a copy nor a job: cut short while in flight,
// its send leaves nothing behind, and the next upload sends it again whole.
TEST_F(UploadAheadTest, SmallSendsUntakenWhenTheWalkEndsGoAgainWhole) {
  ASSERT_NO_FATAL_FAILURE(EndWalkWhileSending(false));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_FALSE(Job(files_[i].GetFileID())) << i;
  }
  EXPECT_TRUE(UploadCopies().empty());

  std::vector<ZEV::FileInformation> uploaded;
  std::vector<std::string> expected;
  for (int i = 0; i < kFiles; ++i) {
    uploaded.push_back(strategy_->UploadNewFile(files_[i], serverRoot_, nullptr));
    expected.push_back(Bytes(i));
  }
  EXPECT_TRUE(UploadCopies().empty());
  ExpectServerFiles(uploaded, expected);
}

// After a walk that gave every file its turn, a send the walk did not take was not wanted (the
// file was paired by content, or decided otherwise): nothing of it stays behind.
TEST_F(UploadAheadTest, SendsUntakenAfterAWholeWalkLeaveNothingBehind) {
  ASSERT_NO_FATAL_FAILURE(EndWalkWhileSending(true));

  for (int i = 0; i < kFiles; ++i) {
    EXPECT_FALSE(Job(files_[i].GetFileID())) << i;
  }
  EXPECT_TRUE(UploadCopies().empty());
}

// Server files the client asked the server to make (finalised) and to delete.
struct Finalises {
  int made = 0;
  int updated = 0;
  int deleted = 0;
};
Finalises CountFinalises(const ZEVRef::RefServer& server) {
  Finalises counted;
  for (const ZEVRef::RecordedRequest& request : server.Requests()) {
    counted.made += request.method == "POST" && request.path == "/files/" ? 1 : 0;
    counted.updated += request.method == "PUT" && request.path.rfind("/files/", 0) == 0 ? 1 : 0;
    counted.deleted += request.method == "DELETE" && request.path.rfind("/files/", 0) == 0 ? 1 : 0;
  }
  return counted;
}

// A new file's server file is made by its send, several at once; the upload only records it,
// and asks the server for nothing more.
TEST_F(UploadAheadTest, FinalisedAheadTheUploadOnlyRecordsTheServerFile) {
  ASSERT_NO_FATAL_FAILURE(UploadEveryFileOfferedAhead("/files/$", true, 2));
  const Finalises counted = CountFinalises(*server_);
  EXPECT_EQ(kFiles, counted.made);
  EXPECT_EQ(0, counted.deleted);
}

// A server file made ahead is only a candidate: the walk that takes another version of the file,
// passes it over, or gives every file its turn without taking it deletes it again (before the
// file's own upload, whose name it would otherwise hold); a walk cut short leaves it for the
// next pass to pair by content.
TEST_F(UploadAheadTest, ServerFilesMadeAheadThatTheWalkDoesNotTakeAreDeleted) {
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(strategy_->PrefetchUpload(files_[i], &serverRoot_, nullptr, true, 0));
  }
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return CountFinalises(*server_).made == 4; },
                               std::chrono::seconds(60)));

  // files_[0] was rewritten, files_[1] passed over by the walk.
  const std::string rewritten = RandomBytes(5000, 99);
  const ZEV::FileInformation changed = RewriteFirstFile(rewritten);
  ASSERT_NE(files_[0].GetContentVersion(), changed.GetContentVersion());
  const ZEV::FileInformation first = strategy_->UploadNewFile(changed, serverRoot_, nullptr);
  const ZEV::FileInformation third = strategy_->UploadNewFile(files_[2], serverRoot_, nullptr);
  EXPECT_EQ(N(first.GetFileName()), Name(0)) << "the stale server file held the name";
  // files_[3]: the walk ended, having given every file its turn.
  strategy_->DiscardPrefetches(true);
  EXPECT_EQ(3, CountFinalises(*server_).deleted);
  EXPECT_TRUE(UploadCopies().empty());
  ExpectServerFiles({first, third}, {rewritten, Bytes(2)});

  // Cut short: the server file made ahead stays. Its send, once the server held the bytes, had
  // nothing left to resume and dropped its job and copy before the walk came to the file.
  ASSERT_TRUE(strategy_->PrefetchUpload(files_[4], &serverRoot_, nullptr, true, 0));
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return CountFinalises(*server_).made == 6; },
                               std::chrono::seconds(60)));
  ASSERT_TRUE(ZEVTest::WaitFor(
      [&] { return !Job(files_[4].GetFileID()) && UploadCopies().empty(); },
      std::chrono::seconds(60)))
      << "a send finalised ahead kept its job or copy";
  strategy_->DiscardPrefetches(false);
  EXPECT_EQ(3, CountFinalises(*server_).deleted);
  EXPECT_FALSE(Job(files_[4].GetFileID()));
  EXPECT_TRUE(UploadCopies().empty());
}

// A changed file's update is finalised by its send too, over the revision offered; the upload
// only records it. One the walk does not take holds the offered version's bytes and is never
// deleted (the next pass pairs it by content), and giving up the sends of the groups the walk
// has finished leaves those of later groups to their uploads.
TEST_F(UploadAheadTest, UpdatesFinalisedAheadAreRecordedAndAnUntakenOneStays) {
  const int kChanged = 3;
  std::vector<ZEV::FileInformation> first;
  std::vector<ZEV::FileInformation> changed;
  std::vector<std::string> bytes;
  for (int i = 0; i < kChanged; ++i) {
    first.push_back(strategy_->UploadNewFile(files_[i], serverRoot_, nullptr));
    bytes.push_back(RandomBytes(2000 + 10 * i, 120 + i));
    std::ofstream(root_ + "/" + Name(i), std::ios::binary | std::ios::trunc) << bytes.back();
  }
  hierarchy_->Update(nullptr, false);
  for (int i = 0; i < kChanged; ++i) {
    changed.push_back(hierarchy_->GetFileInformationForPath(W(root_ + "/" + Name(i))));
    ASSERT_TRUE(strategy_->PrefetchUpload(changed[i], nullptr, &first[i], true, i));
  }
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return CountFinalises(*server_).updated == kChanged; },
                               std::chrono::seconds(60)));

  const ZEV::FileInformation taken = strategy_->UploadUpdatedFile(changed[0], first[0], nullptr);
  EXPECT_EQ(first[0].GetFileID(), taken.GetFileID());
  EXPECT_NE(first[0].GetContentVersion(), taken.GetContentVersion());
  // The walk finished the second file's folder without uploading it.
  strategy_->DiscardPrefetchesThrough(1);
  const ZEV::FileInformation later = strategy_->UploadUpdatedFile(changed[2], first[2], nullptr);
  EXPECT_EQ(first[2].GetFileID(), later.GetFileID());
  strategy_->DiscardPrefetches(true);

  const Finalises counted = CountFinalises(*server_);
  EXPECT_EQ(kChanged, counted.updated) << "an upload finalised what was finalised ahead";
  EXPECT_EQ(0, counted.deleted);
  for (int i = 0; i < kChanged; ++i) {
    EXPECT_FALSE(Job(changed[i].GetFileID())) << i;
  }
  EXPECT_TRUE(UploadCopies().empty());
  // The untaken update's revision as the server holds it: the next after the first, of the
  // offered bytes.
  ZEV::FileInformation untaken = first[1];
  untaken.SetContentVersion(L"2");
  untaken.SetFileSize(bytes[1].size());
  untaken.SetExtendedProperty(ZEV::MD5HASH_PROPERTY, L"");
  ExpectServerFiles({taken, untaken, later}, bytes);
}

}  // namespace
