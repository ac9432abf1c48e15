/*
 * Checks the rules for joining, splitting, expanding and cleaning paths and names, and how an
 * errno becomes an exception. Most tests walk a table of inputs and expected results and print the
 * input of a row that fails. No test here creates a file, and only the tilde cases depend on the
 * machine, through HOME and the system's users. JoinCase serves path joins, URL joins and tilde
 * expansion, where the second field stays empty.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/FileSystemErrors.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/TextUtils.h"

namespace {

struct JoinCase {
  std::wstring first;
  std::wstring second;
  std::wstring expected;
};

TEST(FileSystemPathsTest, AppendPathJoinsWithOneSlash) {
  // All slashes at the seam shrink to one: "/a/" and "//b" give "/a/b". With an empty first part
  // the leading slash goes too, so "/b" becomes the relative "b", while a first part of "/" keeps
  // the result absolute. An empty name is accepted only when the first part is empty as well.
  const std::vector<JoinCase> cases = {
      {L"/a", L"b", L"/a/b"},
      {L"/a/", L"//b", L"/a/b"},
      {L"", L"/b", L"b"},
      {L"", L"b", L"b"},
      {L"/", L"b", L"/b"},
      {L"/a", L"b/c", L"/a/b/c"},
      {L"/a b", L"c d", L"/a b/c d"},
      {L"/ü", L"日本.txt", L"/ü/日本.txt"},
      {L"", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ZEVFS::AppendPath(c.first, c.second)) << c.first << L" + " << c.second;
  }
}

TEST(FileSystemPathsTest, AppendPathRefusesAnEmptyNameInsteadOfNamingTheFolder) {
  // Deleting AppendPath(folder, name) with an empty name must never hit the folder.
  for (const std::wstring name : {L"", L"/", L"///"}) {
    try {
      // A name made up of slashes is refused like an empty one, because nothing is left of it once
      // the slashes at the seam are dropped.
      ZEVFS::AppendPath(L"/a", name);
      ADD_FAILURE() << "no exception for name '" << name << "'";
    } catch (const ZEV::LocalFileIOException& e) {
      EXPECT_EQ(static_cast<unsigned long>(EINVAL), e.GetError());
    }
  }
}

TEST(FileSystemPathsTest, AppendURLDropsOnlyOneSlash) {
  // Unlike AppendPath, this keeps further slashes of the second part: "x/" and "//y" give "x//y".
  // An empty second part is no error either and leaves "x/".
  const std::vector<JoinCase> cases = {
      {L"x/", L"//y", L"x//y"},
      {L"x", L"y", L"x/y"},
      {L"https://h/zqi", L"/api/v1", L"https://h/zqi/api/v1"},
      {L"", L"/y", L"y"},
      {L"x", L"", L"x/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ZEVFS::AppendURL(c.first, c.second)) << c.first << L" + " << c.second;
  }
}

struct PartCase {
  std::wstring path;
  std::wstring parent;
  std::wstring name;
  std::wstring extension;
};

TEST(FileSystemPathsTest, SplitsPathsIntoParentNameAndExtension) {
  // Slashes at the end are ignored and repeated ones shrink, so "//a//b" has the parent "/a". The
  // parent of "/a" is empty, not "/", and the root is its own name. The extension is what follows
  // the last dot of the name: ".profile" has the extension "profile", and the dot in the folder
  // "/w.d" does not count for README.
  const std::vector<PartCase> cases = {
      {L"/a/b", L"/a", L"b", L""},
      {L"/a", L"", L"a", L""},
      {L"/", L"", L"/", L""},
      {L"", L"", L"", L""},
      {L"/a/b/", L"/a", L"b", L""},
      {L"//a//b", L"/a", L"b", L""},
      {L"/a/b/c.txt", L"/a/b", L"c.txt", L"txt"},
      {L"/w/archive.tar.gz", L"/w", L"archive.tar.gz", L"gz"},
      {L"/w/.profile", L"/w", L".profile", L"profile"},
      {L"/w.d/README", L"/w.d", L"README", L""},
      {L"a/b", L"a", L"b", L""},
      {L"a", L"", L"a", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.parent, ZEVFS::GetParentPath(c.path)) << c.path;
    EXPECT_EQ(c.name, ZEVFS::GetFileName(c.path)) << c.path;
    EXPECT_EQ(c.extension, ZEVFS::GetFileExtension(c.path)) << c.path;
  }
}

TEST(FileSystemPathsTest, ExpandsTildeToTheHomeFolder) {
  // The expected values are built from HOME of the running process, so the test needs it to be
  // set.
  const std::wstring home = ZEV::UTF8ToWide(std::getenv("HOME"));
  // Only a tilde at the start is expanded. "~root" gives the home of that user, and a user the
  // system does not know leaves the path as it was, without an error.
  const std::vector<JoinCase> cases = {
      {L"~", L"", home},
      {L"~/Tarnwick", L"", home + L"/Tarnwick"},
      {L"~root/x", L"", L"/root/x"},
      {L"/a/~", L"", L"/a/~"},
      {L"", L"", L""},
      {L"~no-such-user-here/x", L"", L"~no-such-user-here/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ZEVFS::ExpandTildeInPath(c.first)) << c.first;
  }
}

TEST(FileSystemPathsTest, SyncableNames) {
  // "desktop.ini" is matched in any case but only as the whole name, so "Desktop.ini.bak" passes.
  // The ending ".lnk" is matched in small letters only and needs its dot. A tilde matters in "~$"
  // at the start, not at the end, and an empty name counts as syncable.
  const std::vector<std::pair<std::wstring, bool>> cases = {
      {L".DS_Store", false},      {L"~$report.doc", false}, {L"shortcut.lnk", false},
      {L"DESKTOP.INI", false},    {L"desktop.ini", false},  {L"SHORTCUT.LNK", true},
      {L"Desktop.ini.bak", true}, {L"report~", true},       {L"", true},
      {L"a.txt", true},           {L".hidden", false},      {L"lnk", true},
  };
  for (const auto& [name, syncable] : cases) {
    EXPECT_EQ(syncable, ZEVFS::IsSyncableFilename(name)) << name;
  }
}

TEST(FileSystemPathsTest, SanitizesAndValidatesNames) {
  // Each refused character is replaced by exactly one other, so the length stays the same. The
  // vertical bar is allowed and stays.
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"a/b:c*d", L"a-b-c+d"},        {L"<x>", L"(x)"}, {L"\"word\"?", L"'word'-"},
      {L"back\\slash", L"back-slash"}, {L"a|b", L"a|b"}, {L"plain.txt", L"plain.txt"},
  };
  for (const auto& [name, sanitized] : cases) {
    EXPECT_EQ(sanitized, ZEVFS::SanitizeFileName(name)) << name;
    // A name is valid exactly when sanitizing would not change it. The two functions have to agree
    // on the same set of characters, or a sanitized name could still be refused.
    EXPECT_EQ(name == sanitized, ZEVFS::IsValidFileName(name)) << name;
    EXPECT_TRUE(ZEVFS::IsValidFileName(ZEVFS::SanitizeFileName(name))) << name;
  }
}

TEST(FileSystemPathsTest, TruncatesNamesForDisplay) {
  EXPECT_EQ(L"abcdefghijklmnopqrstuvwx", ZEV::TruncateFileName(L"abcdefghijklmnopqrstuvwx", 25));
  // This name has exactly 25 characters and is shortened already, while the 24 above pass
  // unchanged. The first 18 letters, three dots and ".txt" add up to 25 again.
  EXPECT_EQ(L"abcdefghijklmnopqr....txt", ZEV::TruncateFileName(L"abcdefghijklmnopqrstu.txt", 25));
  EXPECT_EQ(L"abcdefghijklmnopqr....txt",
            ZEV::TruncateFileName(L"abcdefghijklmnopqrstuvwxyz.txt", 25));
  // A folder name has no extension to keep: 22 characters and three dots make 25.
  EXPECT_EQ(L"Quarterly reports for ...",
            ZEV::TruncateFolderName(L"Quarterly reports for 2012 and 2013", 25));
  EXPECT_EQ(L"short", ZEV::TruncateFolderName(L"short", 25));
  // An extension that leaves no room still gives at most maxLength characters.
  const std::wstring longExtension = L"a." + std::wstring(40, L'x');
  EXPECT_EQ(25u, ZEV::TruncateFileName(longExtension, 25).size());
  EXPECT_EQ(25u, ZEV::TruncateFileName(L"." + std::wstring(40, L'p'), 25).size());
}

TEST(FileSystemPathsTest, ComparesNamesAndDerivesVersions) {
  EXPECT_TRUE(ZEVFS::SameFileName(L"Report.TXT", L"report.txt"));
  EXPECT_FALSE(ZEVFS::SameFileName(L"Report.TXT", L"report.txt2"));
  EXPECT_EQ(L"735", ZEVFS::DeriveFileVersionID(7, 35));
  EXPECT_EQ(L"00", ZEVFS::DeriveFileVersionID(0, 0));
  // The two numbers are joined as decimal text and not calculated, so even the largest 64-bit
  // value followed by 0 gives 21 digits and cannot overflow.
  EXPECT_EQ(L"184467440737095516150", ZEVFS::DeriveFileVersionID(18446744073709551615ull, 0));
}

TEST(FileSystemPathsTest, MapsErrnoToTheExceptionFamily) {
  // Turns the exception into text: the name alone, or name and errno for the LocalFileIOException
  // family. The results below therefore also show which type was caught: access denied carries no
  // number and so is not of that family, while a missing file is.
  auto thrown = [](int code) -> std::string {
    try {
      ZEVFS::ThrowFileIOError(code);
    } catch (const ZEV::LocalFileIOException& e) {
      return std::string(e.what()) + ":" + std::to_string(e.GetError());
    } catch (const ZEV::ApplicationException& e) {
      return e.what();
    }
    // Reached only if ThrowFileIOError returned, which then shows up as a failed comparison.
    return "nothing";
  };
  EXPECT_EQ("LOCALFILEACCESSDENIEDEXCEPTION", thrown(EACCES));
  EXPECT_EQ("LOCALFILEACCESSDENIEDEXCEPTION", thrown(EPERM));
  EXPECT_EQ("LOCALFILEACCESSDENIEDEXCEPTION", thrown(EROFS));
  // A missing file is a local file failure of its own name, with the errno.
  EXPECT_EQ("FILENOTFOUNDEXCEPTION:" + std::to_string(ENOENT), thrown(ENOENT));
  EXPECT_EQ("FILENOTFOUNDEXCEPTION:" + std::to_string(ENOTDIR), thrown(ENOTDIR));
  EXPECT_EQ("LOCALFILEIOEXCEPTION:" + std::to_string(ENOSPC), thrown(ENOSPC));
  EXPECT_EQ("LOCALFILEIOEXCEPTION:" + std::to_string(EIO), thrown(EIO));
}

}  // namespace
