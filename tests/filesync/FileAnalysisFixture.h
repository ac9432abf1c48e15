#pragma once

// The file analysis over real parts: a local hierarchy on a temporary
// workspace, a real sync.db, and the server mirror filled by the server model
// from the in-process reference server. The folder tree is built by hand, and
// the folder delegate is a stand-in that only decides folder bits (by default
// none) and records each question with the path it was asked on.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "TestClient.h"
#include "TestUploads.h"
#include "filesync/FileSynchronizationDelegate.h"
#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "serverapi/CallFrameworkFixture.h"
#include "serverapi/ServerFileHierarchy.h"
#include "serverapi/WorkspaceServerAPI.h"
#include "serverapi/WorkspaceTestSession.h"
#include "support/TempHome.h"

namespace ZEVTest {

using FolderPtr = boost::shared_ptr<ZEV::SynchronizedFolder>;
using FilePtr = boost::shared_ptr<ZEV::SynchronizedFile>;

inline std::string Narrow(const std::wstring& text) { return ZEV::WideToUTF8(text); }

// Decides folder bits only: what `decide` answers, 0 without it. Each
// question is recorded as "<folder>:<path names>:<ContainsChanges>".
class FolderBitsDelegate : public ZEV::IFolderSynchronizationDelegate {
 public:
  std::uint64_t GetFolderSynchronizationActions(ZEV::FolderPath& path, FolderPtr folder) override {
    std::string names;
    for (const FolderPtr& onPath : path) {
      names += (names.empty() ? "" : "/") + Narrow(onPath->GetFolderName());
    }
    questions.push_back(Narrow(folder->GetFolderName()) + ":" + names + ":" +
                        (folder->ContainsChanges ? "1" : "0"));
    return decide ? decide(path, folder) : 0;
  }

  ZEV::FolderPath AnalyzeFolders() override { throw ZEV::MethodNotSupportedException(); }
  bool SynchronizeFolderChanges(ZEV::FolderPath&, std::uint64_t) override {
    throw ZEV::MethodNotSupportedException();
  }
  bool SynchronizeFolderDeletes(ZEV::FolderPath&) override {
    throw ZEV::MethodNotSupportedException();
  }
  bool SynchronizeFolderSelectCommits(ZEV::FolderPath&) override {
    throw ZEV::MethodNotSupportedException();
  }
  void FinalizeSynchronization(ZEV::FolderPath&) override {
    throw ZEV::MethodNotSupportedException();
  }
  void SetStatusListener(boost::shared_ptr<ZEV::IFileSynchronizationStatusListener>) override {}
  void SetAbortCheck(boost::shared_ptr<ZEV::IAbortOperationCheck>) override {}
  void SetExceptionHandler(boost::shared_ptr<ZEV::SyncEngineExceptionHandler>) override {}
  boost::shared_ptr<ZEV::IFolderSynchronizationDatabase> GetFolderSynchronizationDatabase()
      override {
    return nullptr;
  }

  std::function<std::uint64_t(ZEV::FolderPath&, FolderPtr)> decide;
  std::vector<std::string> questions;
};

// The analysis events in the order raised, "<event> <folder>".
class AnalysisEvents : public ZEV::IFileSynchronizationStatusListener {
 public:
  void BeforeAnalyzeFolderContents(FolderPtr folder) override { Add("analyze(", folder); }
  void AfterAnalyzeFolderContents(FolderPtr folder) override { Add(")analyze", folder); }
  void BeforeFinalizingFolderContentAnalysis(FolderPtr folder) override {
    Add("finalize(", folder);
  }
  void AfterFinalizingFolderContentAnalysis(FolderPtr folder) override { Add(")finalize", folder); }
  std::vector<std::string> events;

 private:
  void Add(const char* event, const FolderPtr& folder) {
    events.push_back(std::string(event) + " " + Narrow(folder->GetFolderName()));
  }
};

using SyncDatabase = ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase>;

class FileAnalysisFixture : public CallFrameworkFixture {
 protected:
  void SetUp() override {
    CallFrameworkFixture::SetUp();
    const auto config = ZEV::IConfiguration::RawFactory();
    std::filesystem::create_directories(Narrow(config->GetWorkspaceUserFolderspec()));
    std::filesystem::create_directories(Narrow(config->GetWorkspaceAdminFolderspec()));
    workspace_.reset(new WorkspaceTestSession(session_));
    api_.reset(new ZEV::WorkspaceServerAPI(workspace_));
    client_.reset(new ZEVRefTest::TestClient(*server_));
    ASSERT_FALSE(client_->SignIn(kUser, kPassword).empty());
    root_ = dir_.Sub("Tarnwick");
    ASSERT_EQ(0, ::mkdir(root_.c_str(), 0755));
  }

  void TearDown() override {
    delegate_.reset();
    serverHierarchy_.reset();
    local_.reset();
    database_.reset();
    client_.reset();
    api_.reset();
    workspace_.reset();
    CallFrameworkFixture::TearDown();
  }

  // Made once the test has chosen its parts; the hierarchies and sync.db may
  // be subclasses of the real ones.
  template <class Local = ZEV::LocalFileHierarchy, class Server = ZEV::ServerFileHierarchy,
            class Database = SyncDatabase>
  void MakeDelegate() {
    local_ = boost::make_shared<Local>(W(root_), W(dir_.Sub("lwv.db")), W(dir_.Sub("syncid.db")),
                                       std::wstring(), false);
    serverHierarchy_ = boost::make_shared<Server>(W(dir_.Sub("server.db")), workspace_);
    database_ = boost::make_shared<Database>(W(dir_.Sub("sync.db")));
    folders_ = boost::make_shared<FolderBitsDelegate>();
    events_ = boost::make_shared<AnalysisEvents>();
    delegate_ = boost::make_shared<ZEV::FileSynchronizationDelegate>(local_, serverHierarchy_,
                                                                     database_, folders_, nullptr);
    delegate_->SetStatusListener(events_);
    Refresh();
  }

  // Both sides read again: the local view from disk, the mirror from the
  // server.
  void Refresh() {
    local_->Update(nullptr, false);
    serverHierarchy_->Update(nullptr, false);
  }

  static std::wstring W(const std::string& text) { return ZEV::UTF8ToWide(text); }
  std::string Abs(const std::string& relative) const { return root_ + "/" + relative; }

  // Local disk.
  void MakeLocalFolder(const std::string& relative) {
    ASSERT_EQ(0, ::mkdir(Abs(relative).c_str(), 0755)) << relative;
  }
  void WriteLocal(const std::string& relative, const std::string& bytes) {
    std::ofstream out(Abs(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << relative;
  }
  void MoveLocal(const std::string& from, const std::string& to) {
    ASSERT_EQ(0, std::rename(Abs(from).c_str(), Abs(to).c_str())) << from << " -> " << to;
  }
  void RemoveLocal(const std::string& relative) {
    ASSERT_EQ(0, std::remove(Abs(relative).c_str())) << relative;
  }
  ZEV::FolderInformation LocalFolder(const std::string& relative) {
    return local_->GetFolderInformationForPath(W(Abs(relative)));
  }
  ZEV::FileInformation LocalFile(const std::string& relative) {
    return local_->GetFileInformationForPath(W(Abs(relative)));
  }

  // The server.
  static ZEV::FolderInformation ServerRoot() {
    ZEV::FolderInformation root;
    root.SetFolderID(L"0");
    return root;
  }
  ZEV::FolderInformation MakeServerFolder(const ZEV::FolderInformation& parent,
                                          const std::string& name) {
    return api_->CreateFolder(parent, W(name));
  }
  // A folder with two subfolders, made on disk and on the server.
  struct FolderPair {
    ZEV::FolderInformation server;  // the folder's server record
    ZEV::FolderInformation first;   // the subfolders' server records
    ZEV::FolderInformation second;
  };
  FolderPair MakeFolderPair(const std::string& relative, const std::string& first,
                            const std::string& second) {
    MakeLocalFolder(relative);
    MakeLocalFolder(relative + "/" + first);
    MakeLocalFolder(relative + "/" + second);
    FolderPair pair;
    pair.server = MakeServerFolder(ServerRoot(), relative);
    pair.first = MakeServerFolder(pair.server, first);
    pair.second = MakeServerFolder(pair.server, second);
    return pair;
  }
  void Upload(const ZEV::FolderInformation& folder, const std::string& name,
              const std::string& bytes) {
    ZEVRefTest::UploadNewFile(*client_, Narrow(folder.GetFolderID()), name, bytes);
  }
  // The mirror's record; fails the test when the file is not there.
  ZEV::FileInformation ServerFile(const ZEV::FolderInformation& folder, const std::string& name) {
    ZEV::FileInformation file;
    EXPECT_TRUE(serverHierarchy_->GetFileInformation(folder, W(name), file)) << name;
    return file;
  }

  // A folder and a file as the last pass left them, on both sides.
  FolderPtr SyncedFolder(const std::string& relative, const ZEV::FolderInformation& server) {
    auto folder = boost::make_shared<ZEV::SynchronizedFolder>();
    const ZEV::FolderInformation local = LocalFolder(relative);
    folder->LocalCheckpoint.SetLastFolder(&local);
    folder->LocalCheckpoint.SetCurrentFolder(&local);
    folder->RemoteCheckpoint.SetLastFolder(&server);
    folder->RemoteCheckpoint.SetCurrentFolder(&server);
    database_->CorrelateFolders(local, server);
    return folder;
  }
  void Correlate(const ZEV::FileInformation& local, const ZEV::FileInformation& server) {
    database_->CorrelateFiles(local, server);
  }

  // One line per record of the folder's Files, sorted: the four states'
  // names ("-" when absent) and the bits.
  static std::vector<std::string> FilesOf(const FolderPtr& folder) {
    std::vector<std::string> lines;
    for (const FilePtr& file : folder->Files) {
      lines.push_back(Describe(file));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  static std::string Describe(const FilePtr& file) {
    const auto name = [](const ZEV::FileInformation* state) {
      return state == nullptr ? std::string("-") : Narrow(state->GetFileName());
    };
    std::ostringstream out;
    out << "local " << name(file->Local.GetLastFile()) << ">" << name(file->Local.GetCurrentFile())
        << " server " << name(file->Remote.GetLastFile()) << ">"
        << name(file->Remote.GetCurrentFile()) << " 0x" << std::hex << file->SyncActions;
    return out.str();
  }

  TempDir dir_;
  std::string root_;
  boost::shared_ptr<WorkspaceTestSession> workspace_;
  std::unique_ptr<ZEV::WorkspaceServerAPI> api_;
  std::unique_ptr<ZEVRefTest::TestClient> client_;
  boost::shared_ptr<ZEV::LocalFileHierarchy> local_;
  boost::shared_ptr<ZEV::ServerFileHierarchy> serverHierarchy_;
  boost::shared_ptr<SyncDatabase> database_;
  boost::shared_ptr<FolderBitsDelegate> folders_;
  boost::shared_ptr<AnalysisEvents> events_;
  boost::shared_ptr<ZEV::FileSynchronizationDelegate> delegate_;
};

}  // namespace ZEVTest
