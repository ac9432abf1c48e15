// ctest-label: component
// The file-manager integration's folder questions, answered from a real workspace folder, its
// lwv.db and the correlations in a real sync.db.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "serverapi/ServerSynchronizationContext.h"
#include "serverapi/localview/FolderSyncInfo.h"
#include "support/TempHome.h"
#include "support/WorkspaceFolders.h"

namespace {

using ZEV::FolderInformation;

// What the server last reported for one folder. Arrange turns it into a server record and
// correlates that with the local folder at path; a folder without an entry stays uncorrelated.
struct ServerState {
  const char* path;  // below the workspace folder
  FolderInformation::Type type;
  bool readOnly;
  FolderInformation::SharedFlags shared;
  const wchar_t* workspace;
};

class FolderSyncInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ZEVTest::MakeWorkspaceFolders();
    syncPath_ = ZEV::IConfiguration::RawFactory()->GetWorkspaceSynchronizationDatabaseFilespec();
    // The ID that owners are compared with: folders of workspace 1001 count as owned, those of
    // 2002 do not.
    ZEV::IPreferences::Instance()->SetSetting(ZEV::WS::kWsWorkspaceID, L"1001");
  }
  void TearDown() override {
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::WS::kWsWorkspaceID);
  }

  // Makes the folders on disk, reconciles the view, marks local-content folders and
  // correlates the given server states.
  void Arrange(const std::vector<std::string>& folders,
               const std::vector<std::string>& localContent,
               const std::vector<ServerState>& server) {
    for (const std::string& folder : folders) {
      std::filesystem::create_directories(root_ + "/" + folder);
    }
    ZEV::ServerSynchronizationContext context(nullptr);
    const auto local = context.GetLocalFolders();
    // The folders must already be on disk, because this update brings them into the view where the
    // lookups below find them.
    local->Update(nullptr, false);
    // Marking a folder as local content renames it (a name tag); Path follows the rename.
    for (const std::string& folder : localContent) {
      // Since C++17 the right side of an assignment is evaluated first, so Path(folder) runs
      // before operator[] inserts an empty entry. With that entry present, Path would return the
      // workspace folder instead.
      renamed_[folder] = ZEV::WideToUTF8(
          local->SetFolderLocalContent(local->GetFolderInformationForPath(Path(folder)), true)
              .GetFolderName());
    }
    ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase> sync(syncPath_);
    ZEV::DatabaseTransaction transaction(&sync);
    int next = 1;
    for (const ServerState& state : server) {
      const FolderInformation localRecord = local->GetFolderInformationForPath(Path(state.path));
      FolderInformation serverRecord;
      serverRecord.SetFolderID(L"S" + std::to_wstring(next++));
      // Every server record gets the same parent, so the nesting that the share type depends on
      // comes from the local folders.
      serverRecord.SetParentFolderID(L"S0");
      serverRecord.SetFolderName(localRecord.GetFolderName());
      serverRecord.SetFolderType(state.type);
      serverRecord.SetReadOnly(state.readOnly);
      serverRecord.SetSharedFlag(state.shared);
      serverRecord.SetOwningWorkspace(state.workspace);
      sync.CorrelateFolders(localRecord, serverRecord);
    }
    transaction.Commit();
  }
  std::wstring Path(const std::string& relative) const {
    // Only an exact match is redirected, and the new name is placed directly below root_.
    // Local-content folders must therefore be top-level ones, and paths below a renamed folder are
    // not adjusted.
    const auto renamed = renamed_.find(relative);
    const std::string name = renamed != renamed_.end() ? renamed->second : relative;
    return ZEV::UTF8ToWide(name.empty() ? root_ : root_ + "/" + name);
  }

  ZEVTest::TempHome home_;
  std::string root_;
  std::wstring syncPath_;
  std::map<std::string, std::string> renamed_;
};

TEST_F(FolderSyncInfoTest, AnswersFromTheLastSynchronisedServerState) {
  // S/Gap is created on disk as the parent of S/Gap/Deep but has no server entry, which makes it
  // the uncorrelated folder in the middle.
  Arrange({"P", "S/Sub", "S/Gap/Deep", "R", "Pub", "Other"}, {"P"},
          {
              {"S", FolderInformation::Shared, false, FolderInformation::TopLevelShared, L"1001"},
              {"S/Sub", FolderInformation::Private, false, FolderInformation::ChildShared, L"1001"},
              {"S/Gap/Deep", FolderInformation::Private, false, FolderInformation::ChildShared,
               L"1001"},
              {"R", FolderInformation::Shared, true, FolderInformation::ParentShared, L"2002"},
              {"Pub", FolderInformation::Public, false, FolderInformation::NotShared, L"1001"},
              {"Other", FolderInformation::Private, false, FolderInformation::NotShared, L"0"},
          });
  struct Row {
    const char* path;
    ZEVFolderType type;
    ZEVFolderShareType share;
    ZEVFolderOwnerType owner;
  };
  // S/Sub has the flag ChildShared, but its parent S is a top-level share, so it reads as
  // parent-shared. For S/Gap/Deep the scan stops at S/Gap and never reaches S, so ChildShared
  // stands. S/Gap has no record of its own, yet S directly above makes it parent-shared. R is
  // shared and read-only, hence a read-only received folder, and its owner 2002 is not 1001.
  const std::vector<Row> rows = {
      // Never synchronised: defaults, local content from the view.
      {"P", ZEVLocalContent, ZEVNoFolderShared, ZEVFolderOwner},
      {"S", ZEVSharedRootFolder, ZEVTopLevelFolderShared, ZEVFolderOwner},
      // Below a top-level share, whatever its own flag.
      {"S/Sub", ZEVPrivateFolder, ZEVParentFolderShared, ZEVFolderOwner},
      // An uncorrelated folder between it and the share ends the scan: its own flag decides.
      {"S/Gap/Deep", ZEVPrivateFolder, ZEVChildFolderShared, ZEVFolderOwner},
      {"S/Gap", ZEVPrivateFolder, ZEVParentFolderShared, ZEVFolderOwner},
      {"R", ZEVReadOnlyReceivedFolder, ZEVParentFolderShared, ZEVFolderNotOwner},
      // Public reads as private.
      {"Pub", ZEVPrivateFolder, ZEVNoFolderShared, ZEVFolderOwner},
      {"Other", ZEVPrivateFolder, ZEVNoFolderShared, ZEVFolderNotOwner},
      // The workspace folder itself scans no ancestor.
      {"", ZEVPrivateFolder, ZEVNoFolderShared, ZEVFolderOwner},
  };
  // Created after the context and database objects of Arrange are gone, so the answers come from
  // what was stored on disk.
  ZEV::FolderSyncInfo info;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // Set anew for each row, so an answer left over from the previous row cannot pass.
    short type = -1, share = -1, owner = -1;
    ASSERT_NO_THROW(info.GetFolderType(Path(row.path), &type));
    ASSERT_NO_THROW(info.GetFolderOwner(Path(row.path), &owner));
    ASSERT_NO_THROW(info.GetFolderShareType(Path(row.path), &share));
    EXPECT_EQ(row.type, type);
    EXPECT_EQ(row.share, share);
    EXPECT_EQ(row.owner, owner);
  }

  // Without the preference the owner is compared with "0".
  ZEV::IPreferences::Instance()->DeleteSetting(ZEV::WS::kWsWorkspaceID);
  // Other belongs to "0" and changes from not owned to owned, while S with 1001 changes the other
  // way. The same info object gives both new answers, so the preference has to be read for each
  // question and not kept from the first.
  short owner = -1;
  info.GetFolderOwner(Path("Other"), &owner);
  EXPECT_EQ(ZEVFolderOwner, owner);
  info.GetFolderOwner(Path("S"), &owner);
  EXPECT_EQ(ZEVFolderNotOwner, owner);
}

TEST_F(FolderSyncInfoTest, UnknownPathsThrowAndLeaveTheAnswerUnwritten) {
  Arrange({"P"}, {}, {});
  // Written after Arrange has updated the view; a file is no folder, so it must be refused
  // although it exists.
  std::ofstream(root_ + "/P/note.txt") << "x";
  ZEV::FolderSyncInfo info;
  // An existing file, a missing folder, and a path whose parent is missing too.
  for (const char* path : {"P/note.txt", "Missing", "Missing/Deeper"}) {
    SCOPED_TRACE(path);
    short out = 77;
    EXPECT_THROW(info.GetFolderType(Path(path), &out), ZEV::FileNotFoundException);
    EXPECT_THROW(info.GetFolderShareType(Path(path), &out), ZEV::FileNotFoundException);
    EXPECT_THROW(info.GetFolderOwner(Path(path), &out), ZEV::FileNotFoundException);
    // The 77 is still there only if none of the three calls wrote to out before throwing.
    EXPECT_EQ(77, out);
  }
}

}  // namespace
