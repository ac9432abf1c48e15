// ctest-label: component
// The name and path checks that keep server names from reaching outside the
// place they name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Exceptions.h"
#include "foundation/TextUtils.h"
#include "localmodel/listing/ServerNameCheck.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

TEST(ServerNameCheckTest, ItemNamesAreSinglePathComponents) {
  const std::wstring safe[] = {L"a",    L"Report.pdf",    L"...", L".hidden", L"a b",
                               L"a\\b", L"\x00e9t\x00e9", L"..a", L"a.."};
  for (const std::wstring& name : safe) {
    EXPECT_TRUE(ZEV::IsSafeItemName(name)) << name.c_str();
    EXPECT_NO_THROW(ZEV::InsistSafeItemName(name, L"test"));
  }
  const std::wstring unsafe[] = {L"",
                                 L".",
                                 L"..",
                                 L"a/b",
                                 L"/",
                                 L"../escape",
                                 L"a/",
                                 std::wstring(L"a\0b", 3),
                                 std::wstring(1, L'\0')};
  for (const std::wstring& name : unsafe) {
    EXPECT_FALSE(ZEV::IsSafeItemName(name)) << name.c_str();
    EXPECT_THROW(ZEV::InsistSafeItemName(name, L"test"), ZEV::LocalFileIOException);
  }
}

TEST(ServerNameCheckTest, PathsResolveInsideTheWorkspaceOrAreRefused) {
  ZEVTest::TempDir dir;
  const std::string root = dir.Sub("Tarnwick");
  fs::create_directories(root + "/A/B");
  fs::create_directories(dir.Sub("elsewhere"));
  fs::create_directory_symlink(dir.Sub("elsewhere"), root + "/Link");
  fs::create_directory_symlink(root + "/A", root + "/Inner");
  std::ofstream(root + "/A/file") << "x";
  const std::wstring wroot = ZEV::UTF8ToWide(root);

  struct Case {
    std::string path;  // below the temporary folder
    bool allowRoot;
    bool inside;
  };
  const Case cases[] = {
      {"Tarnwick/A", false, true},
      {"Tarnwick/A/B/new", false, true},      // need not exist
      {"Tarnwick/Missing/new", false, true},  // nor its parent
      {"Tarnwick/Link", false, true},         // the link itself
      {"Tarnwick/Inner/B", false, true},      // a link that stays inside
      {"Tarnwick/Inner/B/new", false, true},  //
      {"Tarnwick//A/./B/new", false, true},   // spelt with "//" and "."
      {"Tarnwick/A/file/new", false, true},   // below a file: nothing the kernel will find
      {"Tarnwick", false, false},             // the root itself
      {"Tarnwick", true, true},               //   unless allowed
      {"Tarnwick/", true, true},              //
      {"Tarnwick/Link/x", false, false},      // through a link outside
      {"Tarnwick/A/..", false, false},        // ".." as the last part
      {"Tarnwick/A/../..", false, false},     //
      {"Tarnwick/A/../../elsewhere", false, false},
      {"Tarnwick/Missing/../../elsewhere/x", false, false},
      {"Tarnwick/Link/Missing/new", false, false},
      {"Tarnwick/.", true, false},
      {"TarnwickTwin/A", false, false},  // a prefix of the text only
      {"elsewhere", false, false},
  };
  for (const Case& c : cases) {
    const std::wstring path = ZEV::UTF8ToWide(dir.Sub(c.path));
    EXPECT_EQ(c.inside, ZEV::IsPathInsideWorkspace(wroot, path, c.allowRoot)) << c.path;
  }
  EXPECT_FALSE(ZEV::IsPathInsideWorkspace(wroot, L"relative/path", true));
  EXPECT_FALSE(ZEV::IsPathInsideWorkspace(wroot, std::wstring(L"/a\0b", 4), true));
  EXPECT_THROW(
      ZEV::InsistPathInsideWorkspace(wroot, ZEV::UTF8ToWide(root + "/Link/x"), false, L"test"),
      ZEV::LocalFileIOException);
}

// Every check looks at the disk as it is then: a folder that was checked once and then swapped for
// a symbolic link to elsewhere is refused by the next check.
TEST(ServerNameCheckTest, AFolderSwappedForALinkOutsideIsRefusedAtTheNextCheck) {
  ZEVTest::TempDir dir;
  const std::string root = dir.Sub("Tarnwick");
  fs::create_directories(root + "/A/B");
  fs::create_directories(dir.Sub("elsewhere/B"));
  const std::wstring wroot = ZEV::UTF8ToWide(root);
  const std::wstring path = ZEV::UTF8ToWide(root + "/A/B/new");
  ASSERT_TRUE(ZEV::IsPathInsideWorkspace(wroot, path, false));
  fs::rename(root + "/A", root + "/Old");
  fs::create_directory_symlink(dir.Sub("elsewhere"), root + "/A");
  EXPECT_FALSE(ZEV::IsPathInsideWorkspace(wroot, path, false));
  fs::remove(root + "/A");
  fs::create_directories(root + "/A");
  fs::create_directory_symlink(dir.Sub("elsewhere/B"), root + "/A/B");
  EXPECT_FALSE(ZEV::IsPathInsideWorkspace(wroot, path, false));
}

}  // namespace
