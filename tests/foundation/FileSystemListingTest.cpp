// ctest-label: component
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FileSystemTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemListing.h"
#include "foundation/FileSystemQueries.h"
#include "support/TempHome.h"

namespace {

using FSTest::W;
using ZEVFS::IteratorFlags;

// name, then "d" for a folder, "h" for hidden: "Sub:d", ".git:dh".
std::vector<std::string> Describe(const std::vector<ZEVFS::FileSystemObject>& entries) {
  std::vector<std::string> described;
  for (const auto& entry : entries) {
    std::string text = ZEV::WideToUTF8(entry.name);
    if (entry.isDirectory || entry.isHidden) {
      // A visible file gets no suffix at all, so "a.txt" in an expected list also states that
      // neither flag was set.
      text += std::string(":") + (entry.isDirectory ? "d" : "") + (entry.isHidden ? "h" : "");
    }
    described.push_back(text);
  }
  // The order in which a folder lists its entries is not defined. Sorting by bytes makes it
  // comparable: names with a leading dot come first, then capitals, then small letters, and the
  // expected lists below are written in that order.
  std::sort(described.begin(), described.end());
  return described;
}

// Gives each test a fresh folder with one entry of each kind the listing tells apart: a folder and
// a file, both plain and hidden, an empty file, a symbolic link and a pipe.
class FileSystemListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.Sub(".git"));
    std::filesystem::create_directory(dir_.Sub("Sub"));
    FSTest::WriteFile(dir_.Sub("empty.txt"), "");
    FSTest::WriteFile(dir_.Sub("a.txt"), "content");
    FSTest::WriteFile(dir_.Sub(".hidden"), "content");
    std::filesystem::create_symlink(dir_.Sub("a.txt"), dir_.Sub("link"));
    ::mkfifo(dir_.Sub("pipe").c_str(), 0600);
  }

  ZEVTest::TempDir dir_;
};

TEST_F(FileSystemListingTest, FlagsSelectTheEntries) {
  struct Case {
    std::uint32_t flags;
    std::vector<std::string> expected;
  };
  // The pipe appears in each row, even with files and folders both excluded, so it counts as
  // neither. The link is reported as hidden although its name has no leading dot, and needs
  // kIncludeHidden to be seen. "empty.txt" needs its own flag: kIncludeHidden does not bring it
  // in.
  const std::vector<Case> cases = {
      {IteratorFlags::kDefault, {"Sub:d", "a.txt", "pipe"}},
      {IteratorFlags::kExcludeFiles, {"Sub:d", "pipe"}},
      {IteratorFlags::kExcludeFolders, {"a.txt", "pipe"}},
      {IteratorFlags::kExcludeFiles | IteratorFlags::kExcludeFolders, {"pipe"}},
      {IteratorFlags::kIncludeZeroLengthFiles, {"Sub:d", "a.txt", "empty.txt", "pipe"}},
      {IteratorFlags::kIncludeHidden, {".git:dh", ".hidden:h", "Sub:d", "a.txt", "link:h", "pipe"}},
      {IteratorFlags::kIncludeHidden | IteratorFlags::kExcludeFolders,
       {".hidden:h", "a.txt", "link:h", "pipe"}},
  };
  for (const auto& c : cases) {
    // The vector has to be new for each row, because GetFolderContents appends to what it is
    // given.
    std::vector<ZEVFS::FileSystemObject> entries;
    ZEVFS::GetFolderContents(W(dir_.Path()), entries, c.flags);
    EXPECT_EQ(c.expected, Describe(entries)) << "flags " << c.flags;
  }
}

TEST_F(FileSystemListingTest, AppendsBehindExistingEntriesAndReportsEmptyResults) {
  std::vector<ZEVFS::FileSystemObject> entries = {{L"kept", false, false}};
  // "Sub" is empty and the result is still true: it tells whether the vector holds anything after
  // the call, not whether the folder gave anything.
  EXPECT_TRUE(ZEVFS::GetFolderContents(W(dir_.Sub("Sub")), entries, IteratorFlags::kDefault));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(L"kept", entries[0].name);

  entries.clear();
  EXPECT_FALSE(ZEVFS::GetFolderContents(W(dir_.Sub("Sub")), entries, IteratorFlags::kDefault));
  // A missing folder looks the same as an empty one here: false, no entries and no exception.
  EXPECT_FALSE(ZEVFS::GetFolderContents(W(dir_.Sub("missing")), entries, IteratorFlags::kDefault));
  EXPECT_TRUE(entries.empty());
}

TEST_F(FileSystemListingTest, SkipsNamesThatAreNotUTF8) {
  // The bytes FF and FE occur nowhere in UTF-8, so this name has no wide form. It is left out
  // without an error, and the valid name beside it is still listed.
  FSTest::WriteFile(dir_.Sub("Sub/bad\xff\xfename"), "x");
  FSTest::WriteFile(dir_.Sub("Sub/gut-\xc3\xbc.txt"), "x");
  std::vector<ZEVFS::FileSystemObject> entries;
  EXPECT_TRUE(ZEVFS::GetFolderContents(W(dir_.Sub("Sub")), entries, IteratorFlags::kDefault));
  EXPECT_EQ(std::vector<std::string>{"gut-\xc3\xbc.txt"}, Describe(entries));
}

TEST_F(FileSystemListingTest, VisibilityAndSyncability) {
  // A missing item counts as visible. The pipe does not, although GetFolderContents lists it
  // without kIncludeHidden, so the two must not be taken for the same test.
  const std::vector<std::pair<std::string, bool>> visible = {
      {"a.txt", true}, {".hidden", false}, {"link", false}, {"pipe", false},
      {"Sub", true},   {"missing", true},  {".git", false},
  };
  for (const auto& [name, expected] : visible) {
    EXPECT_EQ(expected, ZEVFS::FileIsVisible(W(dir_.Sub(name)))) << name;
  }
  FSTest::WriteFile(dir_.Sub("Desktop.ini"), "x");
  EXPECT_TRUE(ZEVFS::IsSyncableFilespec(W(dir_.Sub("a.txt"))));
  // The link is refused even though the file it leads to was accepted just above, so the check
  // looks at the link itself.
  EXPECT_FALSE(ZEVFS::IsSyncableFilespec(W(dir_.Sub("link"))));
  EXPECT_FALSE(ZEVFS::IsSyncableFilespec(W(dir_.Sub("Desktop.ini"))));
}

TEST(FileSystemFolderEmptyTest, FinderLeftoversDoNotCount) {
  // "Icon\r" ends in a carriage return, and "Icon" without it is an ordinary file. Both leftovers
  // are matched in any case. All other files make the folder count as filled, even when they are
  // hidden or, like each file made here, have no content.
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{}, true},           {{"Icon\r", ".DS_Store"}, true}, {{"ICON\r", ".ds_store"}, true},
      {{".hidden"}, false}, {{"Icon\r", "a.txt"}, false},    {{"Icon"}, false},
  };
  for (const auto& [names, empty] : cases) {
    ZEVTest::TempDir dir;
    for (const auto& name : names) {
      FSTest::WriteFile(dir.Sub(name), "");
    }
    EXPECT_EQ(empty, ZEVFS::IsFolderEmpty(W(dir.Path()))) << names.size() << " names";
  }
  ZEVTest::TempDir dir;
  // A missing folder is an error and not "empty", so a caller cannot mistake one for the other.
  EXPECT_THROW(ZEVFS::IsFolderEmpty(W(dir.Sub("missing"))), ZEV::FileNotFoundException);
}

}  // namespace
