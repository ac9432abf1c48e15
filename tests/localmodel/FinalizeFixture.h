#pragma once

// A local hierarchy on a fresh workspace for the stream and download-commit
// tests: a home of its own (so the private temporary folder starts empty),
// the workspace root and real lwv.db and syncid.db inside it, and helpers to
// make and inspect real files. Paths in the helpers are relative to the
// workspace root ("A/b.txt"). One test thread.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/TextUtils.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "support/TempHome.h"

namespace ZEVTest {

class FinalizeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_);
    hierarchy_ =
        std::make_unique<ZEV::LocalFileHierarchy>(W(root_), W(lwvPath_), W(idPath_), L"", true);
  }
  void TearDown() override {
    hierarchy_.reset();
    // Locked items would keep the temporary home from going away.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, error);
    }
  }

  static std::wstring W(const std::string& text) { return ZEV::UTF8ToWide(text); }

  ZEV::LocalFileHierarchy& H() { return *hierarchy_; }
  std::string Abs(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
  }
  std::wstring WAbs(const std::string& relative) const { return W(Abs(relative)); }
  // A path in the home, outside the workspace.
  std::string Outside(const std::string& relative) const { return home_.Sub(relative); }

  void MakeFolder(const std::string& relative) {
    std::filesystem::create_directories(Abs(relative));
  }
  void WriteFile(const std::string& relative, const std::string& content) {
    std::ofstream(Abs(relative), std::ios::binary | std::ios::trunc) << content;
  }
  // Sets the modification time to whole seconds.
  void Touch(const std::string& relative, long seconds) {
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimes(Abs(relative).c_str(), times);
  }
  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(Abs(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& relative) const {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(Abs(relative), error));
  }
  bool OwnerCanWrite(const std::string& relative) const {
    struct stat info {};
    ::lstat(Abs(relative).c_str(), &info);
    return (info.st_mode & S_IWUSR) != 0;
  }

  // The reconciliation a synchronisation pass starts with.
  void Reconcile() { H().Update(nullptr, false); }
  ZEV::FolderInformation Folder(const std::string& relative) {
    return H().GetFolderInformationForPath(WAbs(relative));
  }
  ZEV::FileInformation File(const std::string& relative) {
    return H().GetFileInformationForPath(WAbs(relative));
  }
  ZEV::FolderInformation Root() { return H().GetTopLevelFolder(); }

  // The LWV row as it stands, through a connection of its own.
  bool LWVFile(const std::wstring& id, ZEV::FileInformation& out) {
    ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
    return lwv.GetFileInformation(id, out);
  }

  TempHome home_;
  const std::string root_ = home_.Sub("Tarnwick");
  const std::string lwvPath_ = home_.Sub("lwv.db");
  const std::string idPath_ = home_.Sub("syncid.db");
  std::unique_ptr<ZEV::LocalFileHierarchy> hierarchy_;
};

}  // namespace ZEVTest
