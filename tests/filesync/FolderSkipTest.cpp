// ctest-label: component
// Passes after the first leave unread the files of folders whose records
// nothing has written since an analysis found nothing to do there; every
// kind of write reaches the folders it touches, and a full analysis reads
// everything again.

#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FileAnalysisFixture.h"
#include "filesync/QuietFolders.h"

namespace ZEVTest {
namespace {

using ZEV::FileInformation;
using ZEV::FolderInformation;
using ZEV::FolderPath;

// The folders whose last states the analysis read, by local folder ID.
std::vector<std::wstring> gReadFolders;

class ReadRecordingDatabase : public SyncDatabase {
 public:
  using SyncDatabase::SyncDatabase;
  void GetFilesInFolder(const std::wstring& folderID, std::vector<FileInformation>& out) override {
    gReadFolders.push_back(folderID);
    SyncDatabase::GetFilesInFolder(folderID, out);
  }
  void GetFilesInFolders(const std::wstring& localID, const std::wstring& remoteID,
                         std::vector<FileInformation>& local,
                         std::vector<FileInformation>& remote) override {
    gReadFolders.push_back(localID);
    SyncDatabase::GetFilesInFolders(localID, remoteID, local, remote);
  }
};

class FolderSkipTest;

const std::set<std::string> kEveryFolder = {"t", "t/A", "t/A/C", "t/B"};

struct SkipCase {
  const char* name;
  // Made between a pass that read nothing and the pass checked.
  std::function<void(FolderSkipTest&)> change;
  std::set<std::string> read;  // the folders the checked pass reads
  bool full = false;           // the checked pass is asked to be full
};

// t holds A and B, A holds C; each of A, B and C one synchronised file.
class FolderSkipTest : public FileAnalysisFixture, public ::testing::WithParamInterface<SkipCase> {
 protected:
  void SetUp() override {
    FileAnalysisFixture::SetUp();
    gReadFolders.clear();
    MakeDelegate<ZEV::LocalFileHierarchy, ZEV::ServerFileHierarchy, ReadRecordingDatabase>();
    for (const std::string relative : kFolders) {
      MakeLocalFolder(relative);
      const size_t slash = relative.rfind('/');
      server_[relative] = MakeServerFolder(
          slash == std::string::npos ? ServerRoot() : server_[relative.substr(0, slash)],
          relative.substr(slash == std::string::npos ? 0 : slash + 1));
      if (relative != "t") {
        WriteLocal(relative + "/f.txt", "synced " + relative);
        Upload(server_[relative], "f.txt", "synced " + relative);
      }
    }
    Refresh();
    for (const std::string relative : kFolders) {
      records_[relative] = SyncedFolder(relative, server_[relative]);
      names_[records_[relative]->LocalCheckpoint.GetLastFolder()->GetFolderID()] = relative;
      const size_t slash = relative.rfind('/');
      if (slash != std::string::npos) {
        records_[relative.substr(0, slash)]->Subfolders.push_back(records_[relative]);
      }
      if (relative != "t") {
        SyncFile(relative);
      }
    }
  }

  void TearDown() override {
    records_.clear();
    FileAnalysisFixture::TearDown();
  }

 public:
  using FileAnalysisFixture::MoveLocal;
  using FileAnalysisFixture::RemoveLocal;
  using FileAnalysisFixture::Upload;
  using FileAnalysisFixture::WriteLocal;
  ZEV::FileSynchronizationDelegate& Delegate() { return *delegate_; }

  // One pass's analysis over the tree (both sides read again first); the
  // folders whose last states it read.
  std::set<std::string> Pass(bool full = false, bool succeeded = true) {
    // As the passes of a running agent: the server's changes since the last
    // revision, not its whole tree again.
    local_->Update(nullptr, true);
    serverHierarchy_->Update(nullptr, true);
    for (const auto& record : records_) {
      record.second->Files.clear();
      record.second->ContainsChanges = false;
      record.second->SyncActions = 0;
    }
    gReadFolders.clear();
    delegate_->BeginPass(full);
    FolderPath path{records_["t"]};
    delegate_->AnalyzeFiles(path);
    delegate_->EndPass(succeeded);
    std::set<std::string> read;
    for (const std::wstring& id : gReadFolders) {
      read.insert(names_.count(id) != 0 ? names_[id] : Narrow(id));
    }
    return read;
  }

  // A delegate made anew on the same hierarchies and databases, as a process
  // started later makes it, which first takes what the last pass handed on.
  void RestartDelegate() {
    delegate_ = boost::make_shared<ZEV::FileSynchronizationDelegate>(local_, serverHierarchy_,
                                                                     database_, folders_, nullptr);
    delegate_->SetStatusListener(events_);
    delegate_->RecallLastPasses();
  }

  // sync.db pairs the folder's file as the last pass left it.
  void SyncFile(const std::string& relative) {
    Correlate(LocalFile(relative + "/f.txt"), ServerFile(server_[relative], "f.txt"));
  }

  static constexpr const char* kFolders[] = {"t", "t/A", "t/A/C", "t/B"};
  std::map<std::string, FolderInformation> server_;
  std::map<std::string, FolderPtr> records_;
  std::map<std::wstring, std::string> names_;
};

TEST_P(FolderSkipTest, ReadsTheFoldersThatChangedOnly) {
  EXPECT_EQ(kEveryFolder, Pass()) << "the first pass reads everything";
  EXPECT_EQ(std::set<std::string>{}, Pass()) << "nothing changed";
  GetParam().change(*this);
  EXPECT_EQ(GetParam().read, Pass(GetParam().full));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderSkipTest,
    ::testing::Values(
        SkipCase{"nothing changed", [](FolderSkipTest&) {}, {}},
        SkipCase{"a local edit in place (the local view's row)",
                 [](FolderSkipTest& t) { t.WriteLocal("t/A/C/f.txt", "edited in place, longer"); },
                 {"t/A/C"}},
        // The server's answer rewrites the rows of the folders it lists, with new versions
        // for those above the new file: each such row makes its parent read, not what lies
        // below it (C is not).
        SkipCase{"a new file on the server (the server model's rows)",
                 [](FolderSkipTest& t) { t.Upload(t.server_["t/B"], "new.txt", "new"); },
                 {"t", "t/A", "t/B"}},
        SkipCase{"a file moved on the disk from a quiet folder to another",
                 [](FolderSkipTest& t) { t.MoveLocal("t/B/f.txt", "t/A/C/moved.txt"); },
                 {"t/B", "t/A/C"}},
        SkipCase{"a file deleted on the disk",
                 [](FolderSkipTest& t) { t.RemoveLocal("t/B/f.txt"); },
                 {"t/B"}},
        SkipCase{"the last states written (the pass's own writes to sync.db)",
                 [](FolderSkipTest& t) { t.SyncFile("t/B"); },
                 {"t/B"}},
        SkipCase{"a folder renamed: its subtree and its parent",
                 [](FolderSkipTest& t) { t.MoveLocal("t/A", "t/A2"); },
                 {"t", "t/A", "t/A/C"}},
        SkipCase{"a full pass asked for", [](FolderSkipTest&) {}, kEveryFolder, true},
        SkipCase{"after a pass that failed",
                 [](FolderSkipTest& t) { t.Pass(false, false); },
                 kEveryFolder},
        SkipCase{"after a pass that never ended",
                 [](FolderSkipTest& t) {
                   t.Delegate().BeginPass(false);
                   FolderPath path{t.records_["t"]};
                   t.Delegate().AnalyzeFiles(path);
                 },
                 kEveryFolder},
        SkipCase{"the server went back to an older state",
                 [](FolderSkipTest& t) { t.Delegate().SetServerWentBack(true); },
                 kEveryFolder}),
    [](const ::testing::TestParamInfo<SkipCase>& info) {
      std::string name;
      for (const char* c = info.param.name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

// A folder with something left to do (an action not carried out, or one that
// failed and is retried) is read by every pass until it has nothing left.
using FolderWithWorkTest = FolderSkipTest;
TEST_F(FolderWithWorkTest, IsReadUntilItsWorkIsDone) {
  Pass();
  WriteLocal("t/B/f.txt", "edited, and not uploaded yet");
  EXPECT_EQ(std::set<std::string>{"t/B"}, Pass());
  EXPECT_EQ(1u, records_["t/B"]->Files.size());
  EXPECT_EQ(std::set<std::string>{"t/B"}, Pass()) << "the upload is still to do";
  EXPECT_EQ(1u, records_["t/B"]->Files.size());
}

// A later process leaves the quiet folders unread while every record database
// stands as the last pass left it; a write since, or a pass that failed, makes
// its first pass read everything.
using LaterProcessTest = FolderSkipTest;
TEST_F(LaterProcessTest, TakesTheQuietFoldersWhileTheRecordsStandStill) {
  Pass();
  Pass();
  RestartDelegate();
  EXPECT_EQ(std::set<std::string>{}, Pass());

  SyncFile("t/B");
  RestartDelegate();
  EXPECT_EQ(kEveryFolder, Pass()) << "a record written since the last pass";
  RestartDelegate();
  EXPECT_EQ(std::set<std::string>{}, Pass());

  Pass(false, false);
  RestartDelegate();
  EXPECT_EQ(kEveryFolder, Pass()) << "after a pass that failed";
}

// Without a full analysis for that long, the next pass reads everything: a
// change no write of this process noted is found within it.
TEST(QuietFoldersTest, AFullAnalysisFallsDueAfterTheInterval) {
  using Clock = ZEV::QuietFolders::Clock;
  const Clock::time_point start = Clock::now();
  const Clock::duration interval = std::chrono::minutes(5);
  ZEV::QuietFolders quiet;
  const struct {
    Clock::duration after;
    bool full;
    bool succeeded;
    bool expectFull;
  } steps[] = {
      {std::chrono::seconds(0), false, true, true},  // the first pass of the process
      {std::chrono::seconds(10), false, true, false},
      {std::chrono::seconds(299), false, true, false},
      {std::chrono::seconds(300), false, true, true},  // due
      {std::chrono::seconds(301), false, false, false},
      {std::chrono::seconds(302), false, true, true},  // after the failed one
      {std::chrono::seconds(303), true, true, true},   // asked for
      {std::chrono::seconds(304), false, true, false},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(step.expectFull, quiet.BeginPass(step.full, start + step.after, interval))
        << std::chrono::duration_cast<std::chrono::seconds>(step.after).count();
    quiet.EndPass(step.succeeded);
  }
}

}  // namespace
}  // namespace ZEVTest
