/*
 * Each test gets a temporary folder with a root and the paths of two database files; the hierarchy
 * opens them on first use and is then kept for the rest of the test. A test changes the disk
 * through the helpers, runs an update or a lookup, and compares the hierarchy's answer with the
 * stored rows. The readers open the database files again at each call, so they show what has been
 * written there and not what the hierarchy holds in memory.
 */
#pragma once

// A real workspace for the local hierarchy tests: a root folder "Tarnwick" in
// a fresh temporary folder, real lwv.db and syncid.db beside it, helpers that
// change the tree on disk, and readers that show the databases as the rows
// stand (through connections of their own).

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "foundation/TextUtils.h"
#include "localdb/SQLiteGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "support/TempHome.h"
#include "support/WideText.h"

namespace ZEVTest {

// Counts the hierarchy's change reports (FilesChanged).
class CountingListener : public ZEV::IFileHierarchyChangeListener {
 public:
  void FilesChanged() override { ++calls; }
  // Atomic, so that a report arriving on another thread can be counted while the test reads the
  // value.
  std::atomic<int> calls{0};
};

class LocalHierarchyFixture : public ::testing::Test {
 public:
  // The root must exist before a hierarchy is built on it, because construction throws
  // FileNotFoundException for a missing folder.
  LocalHierarchyFixture()
      : root_(dir_.Sub("Tarnwick")), lwvPath_(dir_.Sub("lwv.db")), idPath_(dir_.Sub("syncid.db")) {
    ::mkdir(root_.c_str(), 0755);
  }

  // The caller owns the result. It shares root and databases with the kept hierarchy, so it can
  // stand for a second start on the same workspace.
  std::unique_ptr<ZEV::LocalFileHierarchy> MakeHierarchy() {
    return std::make_unique<ZEV::LocalFileHierarchy>(W(root_), W(lwvPath_), W(idPath_),
                                                     std::wstring(), false);
  }
  ZEV::LocalFileHierarchy& Hierarchy() {
    // Building waits for the first use, so a derived fixture's constructor and the test's own
    // preparations on disk come first. After a reset the next call builds a new one.
    if (!hierarchy_) {
      hierarchy_ = MakeHierarchy();
    }
    return *hierarchy_;
  }
  void Update() { Hierarchy().Update(nullptr, false); }

  // Disk changes, paths relative to the root.
  std::string Abs(const std::string& relative) const {
    // The empty string stands for the root itself, without a trailing slash.
    return relative.empty() ? root_ : root_ + "/" + relative;
  }
  std::wstring WAbs(const std::string& relative) const { return W(Abs(relative)); }
  void MakeFolder(const std::string& relative) {
    // mkdir makes the last component alone, so "A" has to be made before "A/B".
    ASSERT_EQ(0, ::mkdir(Abs(relative).c_str(), 0755)) << relative;
  }
  void WriteFile(const std::string& relative, const std::string& content) {
    // An existing file is rewritten in place and stays the same file object; a save by replace
    // needs a second file and Rename.
    std::ofstream out(Abs(relative), std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << relative;
  }
  void Rename(const std::string& from, const std::string& to) {
    ASSERT_EQ(0, ::rename(Abs(from).c_str(), Abs(to).c_str())) << from << " -> " << to;
  }
  void RemoveFile(const std::string& relative) {
    ASSERT_EQ(0, ::unlink(Abs(relative).c_str())) << relative;
  }
  void RemoveTree(const std::string& relative) {
    // rm -f also succeeds for a path that is not there, so unlike RemoveFile this does not prove
    // that something was removed.
    ASSERT_EQ(0, std::system(("rm -rf '" + Abs(relative) + "'").c_str()));
  }
  void SetModificationTime(const std::string& relative, time_t seconds, long nanoseconds) {
    // The first entry is the access time and the second the modification time; both get the same
    // value. A symbolic link would be stamped itself, not its target.
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = nanoseconds;
    times[1] = times[0];
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, Abs(relative).c_str(), times, AT_SYMLINK_NOFOLLOW));
  }

  // The LWV as a map from each item's path below the root (built from the
  // rows' names and parents; folders end in "/") to its sync ID.
  std::map<std::string, std::wstring> LWVTree() {
    ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
    std::map<std::string, std::wstring> tree;
    ZEV::FolderInformation top;
    // The walk starts from the ID the hierarchy gives for the root, so this call builds the
    // hierarchy if there is none yet. The root gets no entry of its own.
    EXPECT_TRUE(lwv.GetFolderInformation(Hierarchy().GetTopLevelFolder().GetFolderID(), top));
    Collect(lwv, top, "", tree);
    return tree;
  }
  std::set<std::string> LWVPaths() {
    std::set<std::string> paths;
    for (const auto& entry : LWVTree()) {
      paths.insert(entry.first);
    }
    return paths;
  }

  // Raw rows, for "unchanged" checks: every column of every row, in order.
  std::vector<std::string> Dump(const std::string& databasePath, const std::string& table) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(databasePath.c_str(), &db));
    sqlite3_stmt* statement = nullptr;
    // Sorting by the first column keeps the dumps of an unchanged table comparable. A table name
    // cannot be bound as a parameter, so it is joined into the text.
    const std::string sql = "SELECT * FROM " + table + " ORDER BY 1";
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr)) << sql;
    // If preparing fails, the statement stays null: the failure is already recorded, the loop is
    // skipped and the result is empty.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        // SQL NULL is spelled out to differ from an empty text: the values a, NULL and "" give
        // "a|NULL||".
        row += (text ? reinterpret_cast<const char*>(text) : "NULL");
        row += "|";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }
  std::vector<std::string> AllRows() {
    std::vector<std::string> rows;
    for (const auto& table : {std::make_pair(lwvPath_, "Folders"), std::make_pair(lwvPath_, "Files"),
                              std::make_pair(lwvPath_, "SSSchedule"),
                              std::make_pair(idPath_, "GUIDMap")}) {
      for (const std::string& row : Dump(table.first, table.second)) {
        rows.push_back(std::string(table.second) + ":" + row);
      }
    }
    return rows;
  }

  // The ID-map row of a sync ID: (FileID, FileIDPath); empty strings when
  // there is none.
  std::pair<std::wstring, std::wstring> IDRow(const std::wstring& syncID) {
    // To test for a row, look at the first value: the folder above the root has a row whose ID
    // path is empty.
    ZEV::SQLiteGUIDMapDatabase ids(W(idPath_));
    std::wstring fileID;
    std::wstring idPath;
    ids.GetGUIDMap(syncID, fileID, idPath);
    return {fileID, idPath};
  }
  size_t IDRowCount() { return Dump(idPath_, "GUIDMap").size(); }

  ZEV::FolderInformation LWVFolder(const std::wstring& id) {
    ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
    ZEV::FolderInformation folder;
    // A missing row fails the test but does not stop it; the caller then gets a
    // default-constructed folder.
    EXPECT_TRUE(lwv.GetFolderInformation(id, folder)) << N(id);
    return folder;
  }
  ZEV::FileInformation LWVFile(const std::wstring& id) {
    ZEV::SQLiteSelectiveSyncLWVDatabase lwv(W(lwvPath_));
    ZEV::FileInformation file;
    EXPECT_TRUE(lwv.GetFileInformation(id, file)) << N(id);
    return file;
  }

  TempDir dir_;
  const std::string root_;
  const std::string lwvPath_;
  const std::string idPath_;
  // Declared last, so it is destroyed before the paths and the temporary folder. Members of a
  // derived fixture go earlier still, so one that the hierarchy uses needs a reset in the derived
  // destructor.
  std::unique_ptr<ZEV::LocalFileHierarchy> hierarchy_;

 private:
  // Goes depth first along the parent links, so a row whose parent cannot be reached from the root
  // does not show up. The prefix is empty or ends in "/".
  void Collect(ZEV::SQLiteSelectiveSyncLWVDatabase& lwv, const ZEV::FolderInformation& folder,
               const std::string& prefix, std::map<std::string, std::wstring>& tree) {
    std::vector<ZEV::FileInformation> files;
    lwv.GetFilesInFolder(folder.GetFolderID(), files);
    for (const auto& file : files) {
      tree[prefix + N(file.GetFileName())] = file.GetFileID();
    }
    std::vector<ZEV::FolderInformation> folders;
    lwv.GetChildFolders(folder.GetFolderID(), folders);
    for (const auto& child : folders) {
      const std::string path = prefix + N(child.GetFolderName()) + "/";
      tree[path] = child.GetFolderID();
      Collect(lwv, child, path, tree);
    }
  }
};

}  // namespace ZEVTest
