// ctest-label: component
// The selective-sync window's tree, built from a real lwv.db: the selection each folder shows,
// the byte totals as boxes are toggled, the local-content flags, and the changes written back
// to the schedule.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "serverapi/ISynchronizationContextSession.h"
#include "serverapi/ServerSynchronizationContext.h"
#include "serverapi/localview/SyncSelectTreeSource.h"
#include "support/TempHome.h"
#include "support/WorkspaceFolders.h"

namespace {

using Node = boost::shared_ptr<ZEV::SyncSelectFolderInfo>;
using ZEV::SyncSelectTreeSource;

// One folder of the complete view the fixture seeds.
std::wstring Folder(const std::wstring& name, bool writeable, const std::wstring& size,
                    const std::wstring& children = L"") {
  return L"<folder><name>" + name + L"</name><writeable>" + (writeable ? L"true" : L"false") +
         L"</writeable><type>private</type><size>" + size + L"</size><folders>" + children +
         L"</folders></folder>";
}

class SyncSelectTreeSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVTest::MakeWorkspaceFolders();
    lwvPath_ = ZEV::IConfiguration::RawFactory()->GetLWVDatabasePath();
  }

  void SetSelection(ZEV::SQLiteSelectiveSyncLWVDatabase& lwv, const std::wstring& path,
                    const wchar_t* selected, const wchar_t* toggle) {
    ZEV::FolderInformation folder;
    ASSERT_TRUE(lwv.GetFolderInformation(ids_.at(path), folder));
    folder.SetExtendedProperty(ZEV::FOLDER_SELECTED, selected);
    folder.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, toggle);
    lwv.UpdateFolder(folder);
  }
  void AddLocalOnlyFile(ZEV::SQLiteSelectiveSyncLWVDatabase& lwv, const std::wstring& folder,
                        const std::wstring& id) {
    ZEV::FileInformation file;
    file.SetFileID(id);
    file.SetFolderID(ids_.at(folder));
    file.SetFileName(id + L".txt");
    file.SetLocalContent(true);
    lwv.CreateNewFile(file);
  }

  Node Build() {
    const Node root = SyncSelectTreeSource::GetFullWorkspace(
        boost::shared_ptr<ZEV::ISynchronizationContextSession>());
    nodes_.clear();
    Index(root, L"");
    return root;
  }
  void Index(const Node& node, const std::wstring& prefix) {
    for (const Node& child : node->Children()) {
      const std::wstring path = prefix + child->FolderName();
      nodes_[path] = child;
      Index(child, path + L"/");
    }
  }
  std::map<std::wstring, bool> Schedule() {
    ZEV::SQLiteSelectiveSyncLWVDatabase lwv(lwvPath_);
    std::map<std::wstring, bool> byID;
    lwv.GetScheduledSelectiveSyncFolders(byID);
    std::map<std::wstring, bool> byPath;
    for (const auto& entry : byID) {
      for (const auto& node : nodes_) {
        if (node.second->FolderId() == entry.first) {
          byPath[node.first] = entry.second;
        }
      }
    }
    return byPath;
  }
  // The IDs of the seeded folders by path, read back through the tree.
  void LearnIDs() {
    Build();
    for (const auto& node : nodes_) {
      ids_[node.first] = node.second->FolderId();
    }
  }

  ZEVTest::TempHome home_;
  std::wstring lwvPath_;
  std::map<std::wstring, std::wstring> ids_;
  std::map<std::wstring, Node> nodes_;
};

TEST_F(SyncSelectTreeSourceTest, NodesShowTheSelectionTheyWillHaveAndTheirKinds) {
  {
    ZEV::ServerSynchronizationContext context(nullptr);
    auto view = boost::make_shared<boost::property_tree::wptree>();
    std::wistringstream in(L"<folder><folders>" +
                           Folder(L"Docs", true, L"100", Folder(L"Old", true, L"10")) +
                           Folder(L"Photos", true, L"") +
                           Folder(L"Received", false, L"50", Folder(L"Inner", false, L"5")) +
                           Folder(L"Mine", true, L"7") + L"</folders></folder>");
    boost::property_tree::read_xml(in, *view);
    ASSERT_TRUE(context.GetLocalFolders()->InitialLWVSetup(view));
  }
  LearnIDs();
  ZEV::SQLiteSelectiveSyncLWVDatabase lwv(lwvPath_);
  SetSelection(lwv, L"Docs/Old", L"1", L"1");
  SetSelection(lwv, L"Photos", L"1", L"0");
  AddLocalOnlyFile(lwv, L"Received", L"f1");
  AddLocalOnlyFile(lwv, L"Mine", L"f2");
  {
    ZEV::ServerSynchronizationContext context(nullptr);
    ZEV::FolderInformation photos;
    photos.SetFolderID(ids_[L"Photos"]);
    photos.SetSelectedForSync(false);
    std::vector<ZEV::FolderInformation> schedule{photos};
    context.GetLocalFolders()->ScheduleFoldersForSelectedSync(schedule);
  }

  const Node root = Build();
  EXPECT_EQ(L"Tarnwick", root->FolderName());
  EXPECT_TRUE(root->IsRoot());
  const std::wstring workspace = ZEV::IConfiguration::RawFactory()->GetWorkspaceUserFolderspec();
  struct Row {
    const wchar_t* path;
    bool synced;
    bool readOnly;
    bool localFileContent;
    bool localChildFolders;
  };
  const std::vector<Row> rows = {
      {L"Docs", true, false, false, false},       // SELECTED 0, switch pending
      {L"Docs/Old", false, false, false, false},  // SELECTED 1, switch pending
      {L"Photos", false, false, false, false},    // the schedule's entry wins
      {L"Received", true, true, true, false},     // read-only with a local-only file
      {L"Received/Inner", true, true, false, false},
      {L"Mine", true, false, false, false},  // writable: its local-only file does not count
  };
  ASSERT_EQ(rows.size(), nodes_.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(ZEV::WideToUTF8(row.path));
    const Node& node = nodes_.at(row.path);
    EXPECT_EQ(row.synced, node->IsSynced());
    EXPECT_EQ(row.readOnly, node->IsReadOnly());
    EXPECT_EQ(row.localFileContent, node->HasLocalFileContent());
    EXPECT_EQ(row.localChildFolders, node->HasLocalChildFolders());
    EXPECT_FALSE(node->SyncStateChanged());
  }
  EXPECT_TRUE(root->HasLocalChildFolders()) << "Received has local file content";
  // Children's paths are computed from the workspace folder's own name.
  EXPECT_EQ(workspace, nodes_.at(L"Docs")->ParentPath());
  EXPECT_EQ(workspace + L"/Docs", nodes_.at(L"Docs/Old")->ParentPath());

  // Totals: the server's folder sizes hold their subfolders', so a folder's own files are its
  // size less its subfolders': Docs 90 + Received 45 + Inner 5 + Mine 7; Old (10) and Photos
  // are not selected.
  EXPECT_EQ(147, root->BytesThisFolderAndChildren(false));
  // A toggle below counts only once the root is told a child changed.
  nodes_.at(L"Docs/Old")->SetIsSynced(true);
  EXPECT_EQ(147, root->BytesThisFolderAndChildren(false));
  root->ChildrenChangedState();
  EXPECT_EQ(157, root->BytesThisFolderAndChildren(false));
  // An unselected folder's selected descendants still count.
  nodes_.at(L"Docs")->SetIsSynced(false);
  root->ChildrenChangedState();
  EXPECT_EQ(67, root->BytesThisFolderAndChildren(false));
  // Photos has an empty size: 0 bytes.
  nodes_.at(L"Photos")->SetIsSynced(true);
  root->ChildrenChangedState();
  EXPECT_EQ(67, root->BytesThisFolderAndChildren(false));

  // Write back: Old on, Docs off; Photos toggled twice (back where it started) and the root are
  // not scheduled. The schedule keeps the earlier Photos entry as it was.
  nodes_.at(L"Photos")->SetIsSynced(false);
  root->SetIsSynced(!root->IsSynced());
  SyncSelectTreeSource::WriteChangesToDB(root,
                                         boost::shared_ptr<ZEV::ISynchronizationContextSession>());
  EXPECT_EQ(
      (std::map<std::wstring, bool>{{L"Docs", false}, {L"Docs/Old", true}, {L"Photos", false}}),
      Schedule());

  // A fresh tree shows the scheduled selections and no changes; confirming it schedules
  // nothing new.
  const Node again = Build();
  EXPECT_FALSE(nodes_.at(L"Docs")->IsSynced());
  EXPECT_TRUE(nodes_.at(L"Docs/Old")->IsSynced());
  SyncSelectTreeSource::WriteChangesToDB(again,
                                         boost::shared_ptr<ZEV::ISynchronizationContextSession>());
  EXPECT_EQ(
      (std::map<std::wstring, bool>{{L"Docs", false}, {L"Docs/Old", true}, {L"Photos", false}}),
      Schedule());
}

// The server gives each folder's size with its subfolders in it: a file counts once in the
// total however deep it lies, and unticking a branch takes off exactly that branch's size.
TEST_F(SyncSelectTreeSourceTest, TotalsCountEachFileOnceWhateverItsDepth) {
  {
    ZEV::ServerSynchronizationContext context(nullptr);
    auto view = boost::make_shared<boost::property_tree::wptree>();
    // Projects: 1000 of its own, Reports 4500 (2500 + Archive 2000), Media 4800.
    std::wistringstream in(
        L"<folder><folders>" +
        Folder(L"Projects", true, L"10300",
               Folder(L"Reports", true, L"4500", Folder(L"Archive", true, L"2000")) +
                   Folder(L"Media", true, L"4800")) +
        L"</folders></folder>");
    boost::property_tree::read_xml(in, *view);
    ASSERT_TRUE(context.GetLocalFolders()->InitialLWVSetup(view));
  }
  const struct {
    const wchar_t* unticked;
    std::int64_t total;
  } rows[] = {
      {L"", 10300},
      {L"Projects/Reports", 5800},
      {L"Projects/Reports/Archive", 8300},
      {L"Projects/Media", 5500},
      {L"Projects", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(ZEV::WideToUTF8(row.unticked));
    const Node root = Build();
    if (*row.unticked != L'\0') {
      // As the window unticks a branch: the folder and everything below it.
      std::vector<Node> branch{nodes_.at(row.unticked)};
      while (!branch.empty()) {
        const Node node = branch.back();
        branch.pop_back();
        node->SetIsSynced(false);
        branch.insert(branch.end(), node->Children().begin(), node->Children().end());
      }
    }
    root->ChildrenChangedState();
    EXPECT_EQ(row.total, root->BytesThisFolderAndChildren(false));
  }
}

TEST_F(SyncSelectTreeSourceTest, AWorkspaceWithoutFoldersGivesARootWithoutChildren) {
  const Node root = Build();
  EXPECT_EQ(L"Tarnwick", root->FolderName());
  EXPECT_TRUE(root->Children().empty());
  EXPECT_FALSE(root->HasLocalChildFolders());
  SyncSelectTreeSource::WriteChangesToDB(root,
                                         boost::shared_ptr<ZEV::ISynchronizationContextSession>());
  EXPECT_TRUE(Schedule().empty());
}

}  // namespace
