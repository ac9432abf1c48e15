// ctest-label: component
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/regex.hpp>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "foundation/Exceptions.h"
#include "foundation/FileSystemAttributes.h"
#include "foundation/FolderRemoval.h"
#include "foundation/TestAppManager.h"
#include "foundation/TextUtils.h"
#include "platform/trash/FreedesktopTrash.h"
#include "support/FileContents.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

using ZEVTest::ReadFile;
using ZEVTest::WriteFile;

// Looks at the item itself and does not follow a symbolic link. A path that can't be read counts
// as not writable, so a missing item fails the checks that expect true.
bool OwnerWritable(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

// The decoded form of a percent-encoded Path value.
std::string Decode(const std::string& encoded) {
  std::string decoded;
  for (size_t i = 0; i < encoded.size(); ++i) {
    // Needs two more characters after the percent sign; a cut-off escape at the end is copied as
    // it stands. "%20" becomes the byte 0x20, and the index moves on by two here and by one in the
    // loop.
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      decoded.push_back(static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      decoded.push_back(encoded[i]);
    }
  }
  return decoded;
}

// A workspace (both folders, so the configuration is valid) in a fresh home,
// with the base application manager installed.
class TrashTest : public ::testing::Test {
 protected:
  TrashTest() {
    fs::create_directories(data_ + "/Tarnwick");
    fs::create_directories(workspace_);
  }

  // The names in the home trash's files/ folder.
  std::set<std::string> TrashedNames() const {
    std::set<std::string> names;
    std::error_code ec;
    // With the error code, a missing files/ folder gives an empty set instead of an exception, so
    // tests can ask before any trash exists.
    for (const auto& entry : fs::directory_iterator(trash_ + "/files", ec)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // The order of these members matters. They are built from top to bottom: data_ reads the
  // environment, which must be set by then as a string can't be made from a null pointer, and the
  // later paths build on data_ and home_. They go in reverse, so the manager is uninstalled before
  // the home is dropped.
  ZEVTest::TempHome home_;
  ZEVTest::ScopedTestAppManager manager_;
  const std::string data_ = std::getenv("XDG_DATA_HOME");
  const std::string trash_ = data_ + "/Trash";
  const std::string workspace_ = home_.Path() + "/Tarnwick";
};

TEST_F(TrashTest, FolderMovesWholeAndUnlockedWithAMatchingInfoEntry) {
  const std::string docs = workspace_ + "/Docs";
  fs::create_directories(docs + "/Sub");
  WriteFile(docs + "/a.txt", "alpha");
  WriteFile(docs + "/Sub/b.txt", "beta");
  // Locks a file, its folder and the folder to be deleted, so the removal has to unlock at every
  // depth and not just at the top.
  ZEVFS::LockUnlockFile(ZEV::UTF8ToWide(docs + "/Sub/b.txt"), true);
  ZEVFS::LockUnlockFolder(ZEV::UTF8ToWide(docs + "/Sub"), true);
  ZEVFS::LockUnlockFolder(ZEV::UTF8ToWide(docs), true);

  ZEVFS::DeleteFolderViaTrash(ZEV::UTF8ToWide(docs));

  EXPECT_FALSE(fs::exists(docs));
  const std::set<std::string> names = TrashedNames();
  ASSERT_EQ(1u, names.size());
  const std::string name = *names.begin();
  // The trashed name is the old name, a space and an upper-case identifier in groups of 8, 4, 4, 4
  // and 12 hex digits.
  EXPECT_TRUE(boost::regex_match(
      name, boost::regex("Docs [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
      << name;

  const std::string trashed = trash_ + "/files/" + name;
  EXPECT_EQ("alpha", ReadFile(trashed + "/a.txt"));
  EXPECT_EQ("beta", ReadFile(trashed + "/Sub/b.txt"));
  for (const std::string& item : {trashed, trashed + "/Sub", trashed + "/Sub/b.txt"}) {
    EXPECT_TRUE(OwnerWritable(item)) << item;
  }

  const std::string info = ReadFile(trash_ + "/info/" + name + ".trashinfo");
  boost::smatch match;
  // The match refers into info rather than copying from it, so info has to stay alive and
  // unchanged while match is used.
  ASSERT_TRUE(boost::regex_match(
      info, match,
      boost::regex(
          "\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
      << info;
  EXPECT_EQ(docs, Decode(match[1]));
  EXPECT_EQ(std::string::npos, match[1].str().find(' '));
}

TEST_F(TrashTest, PathOfTheInfoEntryIsPercentEncoded) {
  const std::string folder = workspace_ + "/R\xC3\xA9sum\xC3\xA9 50% #1";
  fs::create_directories(folder);
  ZEVFS::DeleteFolderViaTrash(ZEV::UTF8ToWide(folder));
  const std::set<std::string> names = TrashedNames();
  ASSERT_EQ(1u, names.size());
  const std::string info = ReadFile(trash_ + "/info/" + *names.begin() + ".trashinfo");
  // The workspace part goes through the encoder because the temporary home may have any name,
  // while the last component is spelled out by hand: each é is the two bytes C3 A9, and the
  // percent sign itself becomes %25. The closing newline shows that nothing follows, so the entry
  // holds the original name without the added identifier.
  EXPECT_NE(std::string::npos,
            info.find("Path=" + ZEV::FreedesktopTrash::EncodeTrashInfoPath(workspace_) +
                      "/R%C3%A9sum%C3%A9%2050%25%20%231\n"))
      << info;
}

// Encoding goes byte by byte with upper-case digits. The line break matters most: the info file is
// read line by line, so a raw one would end the Path value early. No home or manager is needed,
// hence no fixture.
TEST(TrashInfoPathTest, OnlyUnreservedCharactersAndSlashesStayAsTheyAre) {
  const struct {
    const char* path;
    const char* encoded;
  } cases[] = {
      {"/home/u/Docs", "/home/u/Docs"},  {"/a b/c", "/a%20b/c"},
      {"/x-y_z.~1", "/x-y_z.~1"},        {"/100%", "/100%25"},
      {"/q?#&=+", "/q%3F%23%26%3D%2B"},  {"/\xC3\xA9", "/%C3%A9"},
      {"/line\nbreak", "/line%0Abreak"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.encoded, ZEV::FreedesktopTrash::EncodeTrashInfoPath(c.path)) << c.path;
  }
}

TEST_F(TrashTest, SameNameTwiceGivesTwoEntries) {
  const std::string docs = workspace_ + "/Docs";
  for (const char* content : {"first", "second"}) {
    fs::create_directories(docs);
    WriteFile(docs + "/f.txt", content);
    ZEVFS::DeleteFolderViaTrash(ZEV::UTF8ToWide(docs));
  }
  const std::set<std::string> names = TrashedNames();
  ASSERT_EQ(2u, names.size());
  // Gathered in a set because the names end in identifiers that say nothing about which folder was
  // deleted first.
  std::set<std::string> contents;
  for (const std::string& name : names) {
    contents.insert(ReadFile(trash_ + "/files/" + name + "/f.txt"));
    EXPECT_TRUE(fs::exists(trash_ + "/info/" + name + ".trashinfo")) << name;
  }
  EXPECT_EQ((std::set<std::string>{"first", "second"}), contents);
}

TEST_F(TrashTest, FolderRecreatedAtTheOldPathRightAfterTheMoveIsLeftAlone) {
  const std::string docs = workspace_ + "/Docs";
  fs::create_directories(docs);
  WriteFile(docs + "/old.txt", "old");

  // Recreate the folder the moment it leaves, as a user or another program
  // might while the removal is still running.
  const int inotify = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(inotify, 0);
  // The watch is in place before the deletion begins, so the event is queued even if the thread
  // starts late. It reacts to the folder being moved out as well as to its being deleted.
  ASSERT_GE(inotify_add_watch(inotify, workspace_.c_str(), IN_MOVED_FROM | IN_DELETE), 0);
  std::thread recreate([&] {
    pollfd ready{inotify, POLLIN, 0};
    // Waits at most ten seconds. If no event comes, the thread creates nothing and ends, so the
    // join returns and the check for new.txt fails.
    if (poll(&ready, 1, 10000) == 1) {
      fs::create_directories(docs);
      WriteFile(docs + "/new.txt", "new");
    }
  });
  ZEVFS::DeleteFolderViaTrash(ZEV::UTF8ToWide(docs));
  // The join has to come first: the thread still polls the descriptor, and new.txt is complete
  // only once it has ended.
  recreate.join();
  close(inotify);

  EXPECT_EQ("new", ReadFile(docs + "/new.txt"));
  ASSERT_EQ(1u, TrashedNames().size());
  EXPECT_EQ("old", ReadFile(trash_ + "/files/" + *TrashedNames().begin() + "/old.txt"));
}

TEST_F(TrashTest, MissingFolderFailsWithoutLeavingAnInfoEntry) {
  EXPECT_THROW(ZEVFS::DeleteFolderViaTrash(ZEV::UTF8ToWide(workspace_ + "/Nope")),
               ZEV::FileNotFoundException);
  EXPECT_TRUE(TrashedNames().empty());
  std::error_code ec;
  // On a missing folder is_empty reports an error and returns false, so the second condition
  // accepts that no info folder was ever made.
  EXPECT_TRUE(fs::is_empty(trash_ + "/info", ec) || !fs::exists(trash_ + "/info"));
}

TEST_F(TrashTest, RefusedMoveLeavesTheFolderInPlaceUnlocked) {
  // Root may write to a folder whatever its mode, so the move would succeed and there would be no
  // refusal to test.
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind root";
  }
  const std::string parent = workspace_ + "/Parent";
  const std::string docs = parent + "/Docs";
  fs::create_directories(docs);
  ZEVFS::LockUnlockFolder(ZEV::UTF8ToWide(docs), true);
  // Moving a folder away changes its parent, so it is the parent's write permission that decides.
  fs::permissions(parent, fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_THROW(ZEVFS::DeleteFolderViaTrash(ZEV::UTF8ToWide(docs)),
               ZEV::LocalFileAccessDeniedException);
  fs::permissions(parent, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(fs::is_directory(docs));
  // The lock was taken off before the move was tried and is not put back when the move fails.
  EXPECT_TRUE(OwnerWritable(docs));
  EXPECT_TRUE(TrashedNames().empty());
  EXPECT_TRUE(fs::is_empty(trash_ + "/info"));
}

TEST_F(TrashTest, MoveThatFailsLeavesTheFolderAndNoInfoEntry) {
  // A folder that holds the trash cannot move into it.
  const std::string docs = workspace_ + "/Docs";
  const std::string data = docs + "/data";
  // The new data folder gets its own Tarnwick folder so that the configuration stays valid and the
  // failure comes from the move itself.
  fs::create_directories(data + "/Tarnwick");
  ZEVFS::LockUnlockFolder(ZEV::UTF8ToWide(docs), true);
  // The trash now lies at Docs/data/Trash, inside the folder being deleted, and a folder can't be
  // renamed into its own subtree. The fixture's trash_ still names the old place, so the checks
  // below use data.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  EXPECT_THROW(ZEVFS::DeleteFolderViaTrash(ZEV::UTF8ToWide(docs)), ZEV::LocalFileIOException);
  EXPECT_TRUE(fs::is_directory(data + "/Tarnwick"));
  EXPECT_TRUE(OwnerWritable(docs));
  EXPECT_TRUE(fs::is_empty(data + "/Trash/files"));
  EXPECT_TRUE(fs::is_empty(data + "/Trash/info"));
}

TEST_F(TrashTest, WithoutAValidWorkspaceTheFolderStaysUnlocked) {
  const std::string docs = workspace_ + "/Docs";
  fs::create_directories(docs);
  ZEVFS::LockUnlockFolder(ZEV::UTF8ToWide(docs), true);
  // Takes away one of the two folders that a valid configuration needs. The folder still ends up
  // unlocked, so unlocking comes before that check, and no trash is created.
  fs::remove(data_ + "/Tarnwick");
  EXPECT_THROW(ZEVFS::DeleteFolderViaTrash(ZEV::UTF8ToWide(docs)), ZEV::ConfigurationException);
  EXPECT_TRUE(fs::is_directory(docs));
  EXPECT_TRUE(OwnerWritable(docs));
  EXPECT_FALSE(fs::exists(trash_));
}

TEST_F(TrashTest, HomeTrashThatIsNotAFolderIsRefused) {
  fs::create_directories(data_);
  // A plain file stands where the trash folder belongs, so neither files/ nor info/ can be made
  // below it.
  WriteFile(trash_, "not a folder");
  const std::string docs = workspace_ + "/Docs";
  fs::create_directories(docs);
  EXPECT_THROW(ZEVFS::DeleteFolderViaTrash(ZEV::UTF8ToWide(docs)), ZEV::ApplicationException);
  EXPECT_TRUE(fs::is_directory(docs));
}

// A folder on another file system goes to that file system's own trash.
TEST_F(TrashTest, FolderOnAnotherFileSystemUsesThatFileSystemsTrash) {
  const std::string mount = "/dev/shm";
  struct stat homeStat {
  }, mountStat{};
  // Differing device numbers show that the two paths are on separate file systems. If they are the
  // same, the home trash would be used and the test would have no subject.
  if (stat(home_.Path().c_str(), &homeStat) != 0 || stat(mount.c_str(), &mountStat) != 0 ||
      homeStat.st_dev == mountStat.st_dev || access(mount.c_str(), W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system at " << mount;
  }
  const std::string ownTrash = mount + "/.Trash-" + std::to_string(getuid());
  // The user may already have a real trash here; this decides whether the cleanup may remove all
  // of it.
  const bool trashExisted = fs::exists(ownTrash);
  char pattern[] = "/dev/shm/tarnwick-trash-XXXXXX";
  // Overwrites the X characters in place, so pattern must be a writable array and holds the
  // folder's real path from here on.
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string folder = std::string(pattern) + "/Docs";
  fs::create_directories(folder);
  WriteFile(folder + "/a.txt", "alpha");

  ZEVFS::DeleteFolderViaTrash(ZEV::UTF8ToWide(folder));

  std::string trashedName;
  for (const auto& entry : fs::directory_iterator(ownTrash + "/files")) {
    const std::string name = entry.path().filename().string();
    // This trash can hold other entries named Docs, so the info entry must also name this run's
    // folder. The path can be searched for unencoded, as it has only characters that the encoding
    // leaves alone.
    if (name.rfind("Docs ", 0) == 0 &&
        ReadFile(ownTrash + "/info/" + name + ".trashinfo").find(folder) != std::string::npos) {
      trashedName = name;
    }
  }
  EXPECT_FALSE(trashedName.empty());
  EXPECT_EQ("alpha", ReadFile(ownTrash + "/files/" + trashedName + "/a.txt"));
  EXPECT_TRUE(TrashedNames().empty());
  struct stat trashStat {};
  // Examines the entry itself rather than a link's target. Mode 0700 keeps other users out of the
  // deleted files.
  ASSERT_EQ(0, lstat(ownTrash.c_str(), &trashStat));
  EXPECT_EQ(0700u, trashStat.st_mode & 0777u);

  std::error_code ec;
  // With an empty name the path would be the files/ folder itself, and remove_all would wipe
  // whatever else is in that trash.
  if (!trashedName.empty()) {
    fs::remove_all(ownTrash + "/files/" + trashedName, ec);
    fs::remove(ownTrash + "/info/" + trashedName + ".trashinfo", ec);
  }
  if (!trashExisted) {
    fs::remove_all(ownTrash, ec);
  }
  fs::remove_all(pattern, ec);
}

}  // namespace
