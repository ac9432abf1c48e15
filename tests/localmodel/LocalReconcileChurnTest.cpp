// ctest-label: component
// The reconciliation over many changes at once: the LWV follows the disk, and
// every file or folder that lives on keeps its sync ID wherever it went, in
// whatever order the passes meet the folders involved.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>

#include "localdb/LocalFileID.h"
#include "localdb/RecordPropertyNames.h"
#include "localmodel/LocalHierarchyFixture.h"

namespace {

using Paths = std::set<std::string>;
using ZEVTest::N;
using ZEVTest::W;

class LocalReconcileChurnTest : public ZEVTest::LocalHierarchyFixture {
 protected:
  // Every item below the root as LWVPaths() spells it (folders end in "/"),
  // with the identity of the object on disk (its file object ID).
  std::map<std::string, std::string> DiskItems(const std::string& relative = "") {
    std::map<std::string, std::string> items;
    DIR* dir = ::opendir(Abs(relative).c_str());
    EXPECT_NE(nullptr, dir) << relative;
    while (dir != nullptr) {
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        break;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      const std::string path = relative.empty() ? name : relative + "/" + name;
      struct stat info {};
      EXPECT_EQ(0, ::lstat(Abs(path).c_str(), &info)) << path;
      const std::string identity = N(ZEV::LocalFileID::ForPath(WAbs(path)));
      if (S_ISDIR(info.st_mode)) {
        items[path + "/"] = identity;
        for (const auto& below : DiskItems(path)) {
          items.insert(below);
        }
      } else {
        items[path] = identity;
      }
    }
    if (dir != nullptr) {
      ::closedir(dir);
    }
    return items;
  }

  static Paths Keys(const std::map<std::string, std::string>& items) {
    Paths keys;
    for (const auto& item : items) {
      keys.insert(item.first);
    }
    return keys;
  }
};

// Random rounds of creations, edits, renames, moves (both ways between
// folders, so that some items move to folders the pass meets before their old
// ones and some after) and deletions of files and of whole folders.
TEST_F(LocalReconcileChurnTest, RandomChangesKeepTheLWVEqualToTheDiskAndKeepIdentities) {
  std::mt19937 random(20261214);
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  int made = 0;
  for (const char* folder : {"A", "B", "C", "A/D", "B/E", "B/E/F"}) {
    MakeFolder(folder);
  }
  auto fresh = [&](const std::string& folder, const char* stem) {
    const std::string name = stem + std::to_string(made++);
    return folder.empty() ? name : folder + "/" + name;
  };
  for (int i = 0; i < 24; ++i) {
    WriteFile(fresh(pick({"", "A", "B", "C", "A/D", "B/E", "B/E/F"}), "f") + ".txt",
              std::string(static_cast<size_t>(1 + i), 'x'));
  }
  Update();

  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::map<std::string, std::wstring> before = LWVTree();
    const std::map<std::string, std::string> diskBefore = DiskItems();
    // Every new name is fresh: a new item where another was this round
    // would take that item's sync ID through its ID path.
    for (int change = 0; change < 6; ++change) {
      std::vector<std::string> files{};
      std::vector<std::string> folders{""};
      for (const auto& item : DiskItems()) {
        if (item.first.back() == '/') {
          folders.push_back(item.first.substr(0, item.first.size() - 1));
        } else {
          files.push_back(item.first);
        }
      }
      switch (std::uniform_int_distribution<int>(0, 6)(random)) {
        case 0:
          WriteFile(fresh(pick(folders), "n") + ".txt", "new");
          break;
        case 1:
          MakeFolder(fresh(pick(folders), "N"));
          break;
        case 2:
          if (!files.empty()) {
            const std::string file = pick(files);
            WriteFile(file, "edited in round " + std::to_string(round));
          }
          break;
        case 3:
          if (!files.empty()) {
            const std::string file = pick(files);
            RemoveFile(file);
          }
          break;
        case 4:
          if (!files.empty()) {
            const std::string file = pick(files);
            Rename(file, fresh(pick(folders), "m") + ".txt");
          }
          break;
        case 5:
        case 6: {
          if (folders.size() < 2) {
            break;
          }
          const std::string folder = pick(folders);
          const std::string target = pick(folders);
          if (folder.empty()) {
            break;
          }
          const bool intoItself =
              target == folder || target.compare(0, folder.size() + 1, folder + "/") == 0;
          if (intoItself) {
            break;
          }
          if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
            RemoveTree(folder);
          } else {
            Rename(folder, fresh(target, "M"));
          }
          break;
        }
      }
    }
    Update();
    const std::map<std::string, std::string> diskAfter = DiskItems();
    const std::map<std::string, std::wstring> after = LWVTree();
    ASSERT_EQ(Keys(diskAfter), Paths(LWVPaths()));

    // An object that lives on keeps its sync ID, wherever it went.
    std::map<std::string, std::wstring> idOfObject;
    for (const auto& item : diskBefore) {
      idOfObject[item.second] = before.at(item.first);
    }
    std::set<std::wstring> live;
    for (const auto& item : diskAfter) {
      live.insert(after.at(item.first));
      const auto known = idOfObject.find(item.second);
      if (known != idOfObject.end()) {
        EXPECT_EQ(known->second, after.at(item.first)) << item.first;
      }
    }
    // Rows of what is gone leave the ID map too.
    for (const auto& item : before) {
      if (live.count(item.second) == 0) {
        EXPECT_EQ(L"", IDRow(item.second).first) << item.first;
      }
    }
  }
}

// Pass 3 looks at nothing below a folder about to be selected (it is not on the disk yet); a
// folder about to be deselected that is gone (its removal may have been cut short) stays recorded
// with what it held, its removal taken as done, so that no operation is planned inside it; what
// is missing in a folder about to be deselected that still stands was deleted by the user, unless
// the agent took that copy off the disk itself (the record stays, content-less).
TEST_F(LocalReconcileChurnTest, MissingItemsBelowAPendingSelectionChange) {
  MakeFolder("Leaving");
  MakeFolder("Leaving/Inner");
  WriteFile("Leaving/a.txt", "a");
  WriteFile("Leaving/removed.txt", "taken off the disk by the agent");
  WriteFile("Leaving/Inner/b.txt", "b");
  MakeFolder("Gone");
  WriteFile("Gone/g.txt", "g");
  MakeFolder("Gone/Sub");
  WriteFile("Gone/Sub/s.txt", "s");
  MakeFolder("Coming");
  WriteFile("Coming/c.txt", "c");
  MakeFolder("Kept");
  WriteFile("Kept/k.txt", "k");
  Update();
  const Paths all = LWVPaths();
  ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
  for (const char* name : {"Leaving/", "Gone/", "Gone/Sub/"}) {
    ZEV::FolderInformation leaving = LWVFolder(LWVTree().at(name));
    leaving.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, L"1");
    lwv.UpdateFolder(leaving);
  }
  ZEV::FolderInformation coming = LWVFolder(LWVTree().at("Coming/"));
  coming.SetSelectedForSync(false);
  coming.SetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED, L"1");
  lwv.UpdateFolder(coming);

  Hierarchy().RemoveFile(LWVFile(LWVTree().at("Leaving/removed.txt")));
  ASSERT_NE(0, ::access(Abs("Leaving/removed.txt").c_str(), F_OK));
  RemoveFile("Leaving/a.txt");
  RemoveTree("Leaving/Inner");
  RemoveTree("Gone");
  RemoveTree("Coming");
  RemoveFile("Kept/k.txt");
  Update();
  Paths expected = all;
  for (const char* deleted :
       {"Leaving/a.txt", "Leaving/Inner/", "Leaving/Inner/b.txt", "Kept/k.txt"}) {
    expected.erase(deleted);
  }
  EXPECT_EQ(expected, LWVPaths());
  for (const char* name : {"Gone/", "Gone/Sub/"}) {
    const ZEV::FolderInformation gone = LWVFolder(LWVTree().at(name));
    EXPECT_FALSE(gone.IsSelectedForSync()) << name;
    EXPECT_NE(ZEV::FOLDER_PROP_TRUE, gone.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED))
        << name;
  }
}

// The user deletes a subfolder, and a parent is deselected before the next pass: the subfolder
// was still selected when it went, so the pass records a delete (which goes to the server), not
// a folder leaving the disk; the parent, still on the disk, is then about to leave it.
TEST_F(LocalReconcileChurnTest, FolderDeletedBeforeItsDeselectionTakesEffect) {
  MakeFolder("Parent");
  MakeFolder("Parent/Sub");
  WriteFile("Parent/p.txt", "p");
  WriteFile("Parent/Sub/s.txt", "s");
  Update();
  Hierarchy().SetWorkspaceOwner();
  std::vector<ZEV::FolderInformation> wishes;
  for (const char* name : {"Parent/", "Parent/Sub/"}) {
    ZEV::FolderInformation folder = LWVFolder(LWVTree().at(name));
    folder.SetSelectedForSync(false);
    wishes.push_back(folder);
  }
  Hierarchy().ScheduleFoldersForSelectedSync(wishes);
  RemoveTree("Parent/Sub");
  Update();
  EXPECT_EQ((Paths{"Parent/", "Parent/p.txt"}), LWVPaths());
  const ZEV::FolderInformation parent = LWVFolder(LWVTree().at("Parent/"));
  EXPECT_TRUE(parent.IsSelectedForSync());
  EXPECT_EQ(ZEV::FOLDER_PROP_TRUE, parent.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED));
  // The parent began to leave in this update, after the look for deletes; in the next one its
  // deselection is one from before.
  EXPECT_EQ(std::set<std::wstring>{parent.GetFolderID()},
            Hierarchy().GetFoldersSetLeavingByLastUpdate());
  Update();
  EXPECT_TRUE(Hierarchy().GetFoldersSetLeavingByLastUpdate().empty());
}

}  // namespace
