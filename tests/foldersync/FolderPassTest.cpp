// ctest-label: component
//
// Whole passes of the folder half together with the file half, on a
// temporary workspace against the in-process reference server: analysis,
// the change phase, the file phase, the delete and selection phases and the
// finalisation, as the synchronisation engine runs them. Every scenario ends
// with a pass that must find nothing left to do.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "filesync/ServerPairFixture.h"
#include "foldersync/FolderAtPath.h"
#include "foundation/PreferenceKeys.h"
#include "serverapi/WorkspaceServerAPI.h"

namespace {

using ZEV::FolderInformation;
using ZEV::FolderPath;
using ZEVTest::ServerPairFixture;
using Paths = std::set<std::string>;

class FolderPassTest : public ServerPairFixture {
 protected:
  void SetUp() override {
    ServerPairFixture::SetUp();
    api_.reset(
        new ZEV::WorkspaceServerAPI(boost::make_shared<ZEVTest::WorkspaceTestSession>(session_)));
    // The account's own workspace, as the session records it at sign-in.
    ZEV::IPreferences::Instance()->SetSetting(
        ZEV::WS::kWsWorkspaceID,
        W(client_->GetXml("/workspace").get<std::string>("workspace.<xmlattr>.id")));
  }
  void TearDown() override {
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::WS::kWsWorkspaceID);
    api_.reset();
    ServerPairFixture::TearDown();
  }

  struct Outcome {
    bool changes = false;
    bool files = false;
    bool deletes = false;
    bool commits = false;
  };

  // One pass in the engine's order.
  Outcome Pass() {
    FolderPath path = Analyse();
    Outcome outcome;
    outcome.changes = folderDelegate_->SynchronizeFolderChanges(path, 0);
    outcome.files = delegate_->SynchronizeFiles(path);
    outcome.deletes = folderDelegate_->SynchronizeFolderDeletes(path);
    outcome.commits = folderDelegate_->SynchronizeFolderSelectCommits(path);
    folderDelegate_->FinalizeSynchronization(path);
    return outcome;
  }
  FolderPath Analyse() {
    local_->Update(nullptr, false);
    remote_->Update(nullptr, true);
    FolderPath path = folderDelegate_->AnalyzeFolders();
    delegate_->AnalyzeFiles(path);
    return path;
  }
  // Every record an analysis gives work, with its bits; empty when the two
  // sides agree. A folder the server made in the last pass is recorded from
  // the create answer, which lacks the owning workspace the listing has: the
  // next pass refreshes that metadata and nothing else, which is not counted.
  std::vector<std::string> Pending() {
    std::vector<std::string> pending;
    FolderPath path = Analyse();
    CollectPending(path[0], path, pending);
    return pending;
  }
  static void CollectPending(const FolderPtr& folder, FolderPath& path,
                             std::vector<std::string>& pending) {
    const std::uint64_t kMetadataOnly = ZEV::FSA_LocalFolderMetaChange;
    for (const FilePtr& file : folder->Files) {
      if (file->SyncActions != 0) {
        pending.push_back(N(file->LogSyncActions()));
      }
    }
    for (const FolderPtr& child : folder->Subfolders) {
      if (child->SyncActions != 0 && child->SyncActions != kMetadataOnly) {
        pending.push_back(N(child->LogSyncActions()));
      }
      if (std::find(path.begin(), path.end(), child) == path.end()) {
        path.push_back(child);
        CollectPending(child, path, pending);
        path.pop_back();
      }
    }
  }

  // ---- The two sides as relative paths: "A/" for a folder, "A/f" for a file

  Paths LocalTree() const {
    Paths names;
    for (auto it = std::filesystem::recursive_directory_iterator(root_);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      const std::string relative = std::filesystem::relative(it->path(), root_).string();
      if (relative[0] == '.') {
        it.disable_recursion_pending();
        continue;
      }
      names.insert(relative + (it->is_directory() ? "/" : ""));
    }
    return names;
  }
  Paths ServerTree() {
    remote_->Update(nullptr, true);
    Paths names;
    ServerTreeInto(remote_->GetTopLevelFolder(), "", names);
    return names;
  }
  void ServerTreeInto(const FolderInformation& folder, const std::string& prefix, Paths& names) {
    std::vector<ZEV::FileInformation> files;
    remote_->GetFiles(folder, files);
    for (const ZEV::FileInformation& file : files) {
      names.insert(prefix + N(file.GetFileName()));
    }
    std::vector<FolderInformation> children;
    remote_->GetSubfolders(folder, children);
    for (const FolderInformation& child : children) {
      names.insert(prefix + N(child.GetFolderName()) + "/");
      ServerTreeInto(child, prefix + N(child.GetFolderName()) + "/", names);
    }
  }
  // The server folder at a relative path ("" for the root).
  FolderInformation ServerFolder(const std::string& relative) {
    remote_->Update(nullptr, true);
    return ZEVTest::FolderAtPath(*remote_, relative);
  }

 public:
  void MakeLocalFolder(const std::string& relative) {
    ASSERT_TRUE(std::filesystem::create_directory(Abs(relative))) << relative;
  }
  void RemoveLocalTree(const std::string& relative) { std::filesystem::remove_all(Abs(relative)); }
  // Changes made by another client of the account.
  void MakeServerFolder(const std::string& parent, const std::string& name) {
    api_->CreateFolder(ServerFolder(parent), W(name));
  }
  void DeleteServerFolder(const std::string& relative) {
    api_->DeleteFolder(ServerFolder(relative));
  }
  void UploadServerFile(const std::string& folder, const std::string& name,
                        const std::string& bytes) {
    ZEVRefTest::UploadNewFile(*client_, N(ServerFolder(folder).GetFolderID()), name, bytes);
  }

 protected:
  // Folders ("A/") and files ("A/f") made locally, parents first, and
  // carried to the server by a first pass.
  void Synchronised(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      if (entry.back() == '/') {
        MakeLocalFolder(entry.substr(0, entry.size() - 1));
      } else {
        WriteLocal(entry, "content of " + entry);
      }
    }
    const Outcome first = Pass();
    ASSERT_TRUE(first.changes && first.files && first.deletes && first.commits);
    ASSERT_EQ(LocalTree(), ServerTree());
    ASSERT_EQ(std::vector<std::string>(), Pending());
  }

  std::unique_ptr<ZEV::WorkspaceServerAPI> api_;
};

struct PassScenario {
  const char* name;
  std::vector<std::string> synchronised;
  std::function<void(FolderPassTest&)> change;
  Paths both;  // what both sides hold afterwards
};

const PassScenario kPassScenarios[] = {
    {"a folder deleted locally while another client adds a file comes back with the file only",
     {"A/", "A/B/", "A/old.txt", "A/B/deep.txt"},
     [](FolderPassTest& t) {
       t.UploadServerFile("A", "new.txt", "added elsewhere");
       t.RemoveLocalTree("A");
     },
     {"A/", "A/new.txt"}},
    {"a server-deleted folder holding a new empty local subfolder is made again on the server",
     {"A/"},
     [](FolderPassTest& t) {
       t.MakeLocalFolder("A/N");
       t.DeleteServerFolder("A");
     },
     {"A/", "A/N/"}},
    {"a locally deleted folder holding a new empty server subfolder is restored locally",
     {"A/"},
     [](FolderPassTest& t) {
       t.MakeServerFolder("A", "N");
       t.RemoveLocalTree("A");
     },
     {"A/", "A/N/"}},
    {"a folder deleted locally goes on the server with its subtree and files",
     {"A/", "A/B/", "C/", "A/f.txt", "A/B/g.txt", "C/h.txt"},
     [](FolderPassTest& t) { t.RemoveLocalTree("A"); },
     {"C/", "C/h.txt"}},
    {"a folder deleted on the server goes locally with its subtree and files",
     {"A/", "A/B/", "C/", "A/f.txt", "A/B/g.txt", "C/h.txt"},
     [](FolderPassTest& t) { t.DeleteServerFolder("A"); },
     {"C/", "C/h.txt"}},
    {"files deleted locally go from the server, their neighbours stay",
     {"A/", "A/f.txt", "A/keep.txt", "top.txt"},
     [](FolderPassTest& t) {
       t.RemoveLocalTree("A/f.txt");
       t.RemoveLocalTree("top.txt");
     },
     {"A/", "A/keep.txt"}},
};

class FolderPassScenarioTest : public FolderPassTest,
                               public ::testing::WithParamInterface<PassScenario> {};

TEST_P(FolderPassScenarioTest, SettlesInOnePass) {
  const PassScenario& scenario = GetParam();
  SCOPED_TRACE(scenario.name);
  Synchronised(scenario.synchronised);
  scenario.change(*this);
  const Outcome outcome = Pass();
  EXPECT_TRUE(outcome.changes && outcome.files && outcome.deletes && outcome.commits);
  EXPECT_EQ(scenario.both, LocalTree());
  EXPECT_EQ(scenario.both, ServerTree());
  EXPECT_EQ(std::vector<std::string>(), Pending());
}

INSTANTIATE_TEST_SUITE_P(Passes, FolderPassScenarioTest, ::testing::ValuesIn(kPassScenarios));

TEST_F(FolderPassTest, RestoredFolderKeepsTheDownloadedContent) {
  Synchronised({"A/"});
  UploadServerFile("A", "new.txt", "added elsewhere");
  RemoveLocalTree("A");
  Pass();
  EXPECT_EQ("added elsewhere", ReadLocal("A/new.txt"));
}

TEST_F(FolderPassTest, FailedServerDeleteFailsThePhaseAndIsDoneByTheNextPass) {
  Synchronised({"A/", "A/B/", "C/"});
  RemoveLocalTree("A");
  AddServerFault(ZEVRef::FaultInjector::Kind::kStatus,
                 "/folders/" + N(ServerFolder("A").GetFolderID()), "DELETE", 500, 1);
  const Outcome failed = Pass();
  EXPECT_TRUE(failed.changes);
  EXPECT_FALSE(failed.deletes);
  // The walk went on below the folder it could not delete.
  EXPECT_EQ((Paths{"A/", "C/"}), ServerTree());

  Pass();
  EXPECT_EQ((Paths{"C/"}), ServerTree());
  EXPECT_EQ(std::vector<std::string>(), Pending());
}

}  // namespace
