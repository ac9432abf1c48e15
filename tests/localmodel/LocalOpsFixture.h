#pragma once

// The local hierarchy workspace of LocalHierarchyFixture, set up for the disk
// operations: a home of its own with the application manager installed (the
// trash asks it for the trash folder, which lies in that home), and helpers
// for locked folders, the trash, record-only rows and presence checks.
// One test thread.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "foundation/IConfiguration.h"
#include "foundation/TestAppManager.h"
#include "localmodel/LocalHierarchyFixture.h"
#include "support/TempHome.h"

namespace ZEVTest {

class LocalOpsFixture : public LocalHierarchyFixture {
 public:
  LocalOpsFixture() {
    // The configuration behind the trash wants the workspace and support
    // folders of the home to exist.
    std::filesystem::create_directories(home_.Sub("Tarnwick"));
    std::filesystem::create_directories(std::string(std::getenv("XDG_DATA_HOME")) + "/Tarnwick");
  }
  ~LocalOpsFixture() override {
    // Gone before the application manager and the home it may use.
    hierarchy_.reset();
    // Locked folders would keep the temporary folder from going away.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, error);
    }
  }

  // A path beside the workspace root, outside it.
  std::string Outside(const std::string& relative) const { return dir_.Sub(relative); }
  bool Exists(const std::string& relative) const {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(Abs(relative), error));
  }
  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(Abs(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool OwnerCanWrite(const std::string& relative) const {
    struct stat info {};
    ::lstat(Abs(relative).c_str(), &info);
    return (info.st_mode & S_IWUSR) != 0;
  }
  // Every path below a folder, relative to it, so that a test can show that
  // a refused operation changed nothing on disk.
  static std::set<std::string> TreeOf(const std::string& folder) {
    std::set<std::string> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      paths.insert(std::filesystem::relative(it->path(), folder).string());
    }
    return paths;
  }

  ZEV::FolderInformation Folder(const std::string& relative) {
    return Hierarchy().GetFolderInformationForPath(WAbs(relative));
  }
  ZEV::FileInformation File(const std::string& relative) {
    return Hierarchy().GetFileInformationForPath(WAbs(relative));
  }
  ZEV::FolderInformation Root() { return Hierarchy().GetTopLevelFolder(); }

  bool HasLWVFolder(const std::wstring& id) {
    ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
    ZEV::FolderInformation folder;
    return lwv.GetFolderInformation(id, folder);
  }
  bool HasLWVFile(const std::wstring& id) {
    ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
    ZEV::FileInformation file;
    return lwv.GetFileInformation(id, file);
  }
  bool HasIDRow(const std::wstring& id) { return !IDRow(id).first.empty(); }

  // Writes an LWV folder row and a placeholder ID-map row directly, as a
  // record-only change from the server leaves them: not on disk, not
  // selected. The name is stored as given.
  ZEV::FolderInformation RecordFolderRow(const ZEV::FolderInformation& parent,
                                         const std::wstring& name) {
    ZEV::FolderInformation folder;
    folder.SetFolderID(ZEV::IConfiguration::CreateGUID());
    folder.SetParentFolderID(parent.GetFolderID());
    folder.SetFolderName(name);
    folder.SetSelectedForSync(false);
    ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
    lwv.CreateFolder(folder);
    ZEV::SQLiteGUIDMapDatabase ids(W(idPath_));
    ids.CreateGUIDMap(folder.GetFolderID(), ZEV::IConfiguration::CreateGUID(),
                      ZEV::IConfiguration::CreateGUID());
    return folder;
  }

  // Names of the items in the user's trash.
  std::vector<std::string> TrashedNames() const {
    std::vector<std::string> names;
    const std::string files = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(files, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      names.push_back(it->path().filename().string());
    }
    return names;
  }
  // Whether the trash holds an item that came from a folder of this name.
  bool Trashed(const std::string& name) const {
    for (const std::string& item : TrashedNames()) {
      if (item.rfind(name + " ", 0) == 0) {
        return true;
      }
    }
    return false;
  }

  TempHome home_;
  ScopedTestAppManager manager_;
};

}  // namespace ZEVTest
