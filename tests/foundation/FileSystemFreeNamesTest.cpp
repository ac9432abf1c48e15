// ctest-label: component
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileSystemTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemFreeNames.h"
#include "support/TempHome.h"

namespace {

using FSTest::W;

// One row: the names already in the folder, the name asked for with its tag, and the name expected
// back. The last is a bare name, which the loop turns into a full path.
struct FreeNameCase {
  std::vector<std::string> existing;
  std::string name;
  std::string tag;
  std::string expected;
};

TEST(FileSystemFreeNamesTest, ConstructAvailableFilenameNumbersBeforeTheLastDot) {
  // A free name comes back unchanged, and the tag is then not used. Otherwise the addition goes
  // before the last dot, so "archive.tar.gz" becomes "archive.tar (1).gz", and ".profile", whose
  // only dot comes first, has nothing ahead of the addition. With a tag, the tag alone is tried
  // first and numbers follow behind it. The tag is taken as it is, trailing blank included.
  const std::vector<FreeNameCase> cases = {
      {{}, "a.txt", "", "a.txt"},
      {{"a.txt"}, "a.txt", "", "a (1).txt"},
      {{"a.txt", "a (1).txt"}, "a.txt", "", "a (2).txt"},
      {{"archive.tar.gz"}, "archive.tar.gz", "", "archive.tar (1).gz"},
      {{".profile"}, ".profile", "", " (1).profile"},
      {{"README"}, "README", "", "README (1)"},
      {{"a.txt"}, "a.txt", "x", "a (x).txt"},
      {{"a.txt", "a (x).txt"}, "a.txt", "x", "a (x) (1).txt"},
      {{"a.txt", "a (x).txt", "a (x) (1).txt"}, "a.txt", "x", "a (x) (2).txt"},
      {{"Plans"}, "Plans", "Local Content ", "Plans (Local Content )"},
  };
  for (const auto& c : cases) {
    ZEVTest::TempDir dir;
    for (const auto& name : c.existing) {
      FSTest::WriteFile(dir.Sub(name), "x");
    }
    EXPECT_EQ(W(dir.Sub(c.expected)),
              ZEVFS::ConstructAvailableFilename(W(dir.Path()), W(c.name), W(c.tag)))
        << c.name << " tag '" << c.tag << "'";
  }
}

TEST(FileSystemFreeNamesTest, AFolderOrDanglingLinkTakesTheNameToo) {
  ZEVTest::TempDir dir;
  std::filesystem::create_directory(dir.Sub("Notes"));
  // The link's target does not exist, so a test that follows links would call "Notes (1)" free.
  // The name is taken all the same, and the answer has to be 2.
  std::filesystem::create_symlink(dir.Sub("gone"), dir.Sub("Notes (1)"));
  EXPECT_EQ(W(dir.Sub("Notes (2)")),
            ZEVFS::ConstructAvailableFilename(W(dir.Path()), L"Notes", L""));
}

TEST(FileSystemFreeNamesTest, ConstructAvailableFilenameGivesUpAfter5000) {
  ZEVTest::TempDir dir;
  FSTest::WriteFile(dir.Sub("a.txt"), "");
  for (int n = 1; n < 5000; ++n) {
    FSTest::WriteFile(dir.Sub("a (" + std::to_string(n) + ").txt"), "");
  }
  // 4999 numbers taken: the last one is still free.
  EXPECT_EQ(W(dir.Sub("a (5000).txt")),
            ZEVFS::ConstructAvailableFilename(W(dir.Path()), L"a.txt", L""));
  // With this file the plain name and the numbers 1 to 5000 are all in use, so the search must end
  // in an exception and not go on to 5001.
  FSTest::WriteFile(dir.Sub("a (5000).txt"), "");
  try {
    ZEVFS::ConstructAvailableFilename(W(dir.Path()), L"a.txt", L"");
    ADD_FAILURE() << "no exception";
  } catch (const ZEV::ApplicationException& e) {
    EXPECT_STREQ("could not find a valid filename!", e.what());
  }
}

TEST(FileSystemFreeNamesTest, MakeSafeFileNameNumbersTheWholePath) {
  ZEVTest::TempDir dir;
  const std::string path = dir.Sub("X.osax");
  EXPECT_EQ(W(path), ZEVFS::MakeSafeFileName(W(path)));
  FSTest::WriteFile(path, "");
  // The number goes behind the extension, unlike in ConstructAvailableFilename: "X.osax" becomes
  // "X.osax 1".
  EXPECT_EQ(W(path + " 1"), ZEVFS::MakeSafeFileName(W(path)));
  FSTest::WriteFile(path + " 1", "");
  EXPECT_EQ(W(path + " 2"), ZEVFS::MakeSafeFileName(W(path)));
  // " 1" exists already, so this fills the rest of the plain range, up to and including 1000.
  for (int n = 2; n <= 1000; ++n) {
    FSTest::WriteFile(path + " " + std::to_string(n), "");
  }
  // After 1000 a second number is added to the first, starting at " 1-1". Once that is taken, the
  // second number goes up and gives " 1-2".
  EXPECT_EQ(W(path + " 1-1"), ZEVFS::MakeSafeFileName(W(path)));
  FSTest::WriteFile(path + " 1-1", "");
  EXPECT_EQ(W(path + " 1-2"), ZEVFS::MakeSafeFileName(W(path)));
}

}  // namespace
