// ctest-label: component
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "FileSystemTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/FileSystemTemp.h"
#include "foundation/ParallelEach.h"
#include "foundation/TempFileAutoDelete.h"
#include "support/TempHome.h"

namespace {

using FSTest::ReadFile;
using FSTest::W;
using FSTest::WriteFile;

TEST(FileSystemTempTest, TheTemporaryFolderIsPrivateToTheUser) {
  ZEVTest::TempHome home;
  const std::string expected = home.Sub(".cache/Tarnwick/tmp");
  EXPECT_EQ(W(expected), ZEVFS::GetTempFolderspec());
  EXPECT_FALSE(std::filesystem::exists(expected));  // not made by the plain getter

  EXPECT_EQ(W(expected), ZEVFS::GetPrivateTempFolder());
  EXPECT_EQ(0700u, FSTest::ModeOf(expected));

  // The folder is checked once per process and path, and again once forgotten.
  ::chmod(expected.c_str(), 0777);
  // The check is remembered, so without this call the widened mode would go unnoticed and stay
  // 0777.
  ZEVFS::ForgetPrivateTempFolder();
  ZEVFS::GetPrivateTempFolder();
  EXPECT_EQ(0700u, FSTest::ModeOf(expected));

  ::unsetenv("XDG_CACHE_HOME");
  // Without XDG_CACHE_HOME the folder falls back to ".cache" in the home folder. A relative value,
  // set next, is ignored in the same way, so the result never depends on the current directory.
  EXPECT_EQ(W(home.Sub(".cache/Tarnwick/tmp")), ZEVFS::GetTempFolderspec());
  ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
  EXPECT_EQ(W(home.Sub(".cache/Tarnwick/tmp")), ZEVFS::GetTempFolderspec());

  EXPECT_THROW(ZEVFS::GetTempFolderspec(L"/any"), ZEV::MethodNotSupportedException);
}

TEST(FileSystemTempTest, RefusesATemporaryFolderThatIsNotOurs) {
  ZEVTest::TempHome home;
  const std::string folder = home.Sub(".cache/Tarnwick/tmp");
  std::filesystem::create_directories(home.Sub(".cache/Tarnwick"));
  ZEVTest::TempDir elsewhere;
  // A link in place of the folder would send each temporary file to wherever it leads, so it is
  // refused even though its target is a real folder.
  std::filesystem::create_directory_symlink(elsewhere.Path(), folder);
  EXPECT_THROW(ZEVFS::GetPrivateTempFolder(), ZEV::LocalFileAccessDeniedException);
  EXPECT_THROW(ZEVFS::GetTempFilespec(L""), ZEV::LocalFileAccessDeniedException);
  // The refusal must come before a file is made: nothing may have arrived behind the link.
  EXPECT_EQ(0, FSTest::CountEntries(elsewhere.Path()));

  // Only the superuser can give a folder to another user, so this part is left out for everyone
  // else.
  if (::geteuid() == 0) {
    // Removes the link itself and not the folder it leads to.
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    ::lchown(folder.c_str(), FSTest::kNobody, FSTest::kNobody);
    EXPECT_THROW(ZEVFS::GetPrivateTempFolder(), ZEV::LocalFileAccessDeniedException);
  }
}

TEST(FileSystemTempTest, TemporaryFilesAreFreshEmptyAndPrivate) {
  ZEVTest::TempHome home;
  std::set<std::wstring> names;
  for (int i = 0; i < 20; ++i) {
    // The argument has no influence on the place: the file lies in the private temporary folder
    // whatever is passed.
    const std::wstring path = ZEVFS::GetTempFilespec(L"/ignored");
    EXPECT_EQ(ZEVFS::GetTempFolderspec(), ZEVFS::GetParentPath(path));
    const std::string native = ZEV::WideToUTF8(path);
    EXPECT_TRUE(std::filesystem::is_regular_file(native));
    EXPECT_EQ(0u, std::filesystem::file_size(native));
    EXPECT_EQ(0600u, FSTest::ModeOf(native));
    names.insert(path);
  }
  // Each call creates its file, and the files stay, so a name once given out is taken for the
  // calls after it.
  EXPECT_EQ(20u, names.size());
}

// Files made at once by several threads in one folder: each under a name of its own, holding
// what went through its own descriptor, private to the user.
TEST(FileSystemTempTest, UniqueFilesAreNamedAtOnceAndNeverShared) {
  ZEVTest::TempDir dir;
  constexpr std::size_t kFiles = 200;
  // Sized before the threads start, so that each call writes to a slot of its own and no lock is
  // needed.
  std::vector<std::string> paths(kFiles);
  ZEV::ParallelEach(kFiles, 4, [&](std::size_t i) {
    // The path is both input and output: the six X at its end are replaced by the characters of
    // the file that was made.
    std::string path = dir.Sub("made-XXXXXX");
    const int fd = ZEVFS::MakeUniqueFile(path, O_CLOEXEC);
    // A failed assertion leaves only this lambda, not the test. The slot then stays empty, and the
    // check of the name's length below stops the test.
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string text = std::to_string(i);
    EXPECT_EQ(static_cast<ssize_t>(text.size()), ::write(fd, text.data(), text.size()));
    ::close(fd);
    paths[i] = path;
  });
  std::set<std::string> names;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::string name = std::filesystem::path(paths[i]).filename().string();
    // "made-" has 5 characters and the replaced part 6, which makes 11. The search for other
    // characters therefore starts at position 5.
    ASSERT_EQ(11u, name.size()) << name;
    EXPECT_EQ(0u, name.rfind("made-", 0)) << name;
    EXPECT_EQ(
        std::string::npos,
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 5))
        << name;
    // Had two calls been given the same file, one number would have been written over the other,
    // and one of the two reads would fail here.
    EXPECT_EQ(std::to_string(i), ReadFile(paths[i]));
    EXPECT_EQ(0600u, FSTest::ModeOf(paths[i]));
    names.insert(name);
  }
  EXPECT_EQ(kFiles, names.size());

  struct Case {
    const char* label;
    std::string path;
    int error;
  };
  const Case refused[] = {
      {"no six characters to replace", dir.Sub("made-XXXXX"), EINVAL},
      {"a missing folder", dir.Sub("missing/made-XXXXXX"), ENOENT},
  };
  for (const Case& row : refused) {
    SCOPED_TRACE(row.label);
    std::string path = row.path;
    // Cleared first, so that a value left by an earlier call cannot pass for the expected one.
    errno = 0;
    EXPECT_EQ(-1, ZEVFS::MakeUniqueFile(path, O_CLOEXEC));
    EXPECT_EQ(row.error, errno);
  }
  // The refused calls must not have left a file behind, so the folder still holds exactly the 200
  // from above.
  EXPECT_EQ(kFiles,
            static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                                   std::filesystem::directory_iterator())));
}

// The checked folder is remembered; a temporary file that finds it gone makes it again.
TEST(FileSystemTempTest, ATemporaryFolderRemovedMeanwhileIsMadeAgainForTheNextFile) {
  ZEVTest::TempHome home;
  const std::string folder = home.Sub(".cache/Tarnwick/tmp");
  WriteFile(home.Sub("source"), "bytes");
  // The first file makes the folder and has it remembered. The guard outlives its file, which the
  // next line removes, so its clean-up must cope with a path that is gone.
  ZEV::TempFileAutoDelete first(ZEVFS::GetTempFilespec(L""));
  std::filesystem::remove_all(home.Sub(".cache"));
  const std::wstring path = ZEVFS::GetTempFilespec(L"");
  EXPECT_EQ(W(folder), ZEVFS::GetParentPath(path));
  EXPECT_TRUE(std::filesystem::is_regular_file(ZEV::WideToUTF8(path)));
  EXPECT_EQ(0700u, FSTest::ModeOf(folder));
  // Removed a second time because CopyToPrivateTempFile has to recover in the same way, and must
  // still deliver the full content.
  std::filesystem::remove_all(home.Sub(".cache"));
  const std::wstring copy = ZEVFS::CopyToPrivateTempFile(W(home.Sub("source")));
  EXPECT_EQ(W(folder), ZEVFS::GetParentPath(copy));
  EXPECT_EQ("bytes", ReadFile(ZEV::WideToUTF8(copy)));
}

TEST(FileSystemTempTest, AppendingTextFiles) {
  ZEVTest::TempDir dir;
  const std::string path = dir.Sub("result-42.txt");
  ZEVFS::FileHandle handle = ZEVFS::OpenFileAppend(W(path));
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(0600u, FSTest::ModeOf(path));
  // The length counts bytes, not characters: the word with the two umlaut-like letters below has
  // four characters and is passed as 6.
  ZEVFS::WriteToFileText(handle, "pass\n", 5);
  ZEVFS::WriteToFileText(handle, "bad \xff\xfe bytes", 12);  // not UTF-8: nothing
  ZEVFS::WriteToFileText(handle, "gr\xc3\xbc\xc3\x9f", 6);
  ZEVFS::WriteToFileText(handle, "xyz-and-beyond", 3);  // no NUL within the length
  ZEVFS::WriteToFileText(nullptr, "ignored", 7);
  ZEVFS::CloseFile(handle);
  ZEVFS::CloseFile(nullptr);

  // Opening the file again must keep what is there and go on behind it, as the full text at the
  // end shows.
  handle = ZEVFS::OpenFileAppend(W(path));
  ASSERT_NE(nullptr, handle);
  // The length is only an upper limit: writing ends at the NUL, so 5 bytes are written although
  // 100 are allowed.
  ZEVFS::WriteToFileText(handle, "fail\n", 100);
  ZEVFS::CloseFile(handle);
  EXPECT_EQ("pass\ngr\xc3\xbc\xc3\x9fxyzfail\n", ReadFile(path));

  // A failure to open is reported by a null handle and not by an exception. Writing to and closing
  // a null handle do nothing, as shown above, so a caller may go on without a check.
  EXPECT_EQ(nullptr, ZEVFS::OpenFileAppend(W(dir.Sub("no-folder/x.txt"))));
}

TEST(FileSystemTempTest, AppendingRefusesLinksAndPipes) {
  ZEVTest::TempDir dir;
  WriteFile(dir.Sub("victim"), "untouched");
  std::filesystem::create_symlink(dir.Sub("victim"), dir.Sub("link"));
  // Following the link would append to a file chosen by whoever made the link, so the open fails
  // and the target keeps its content.
  EXPECT_EQ(nullptr, ZEVFS::OpenFileAppend(W(dir.Sub("link"))));
  EXPECT_EQ("untouched", ReadFile(dir.Sub("victim")));
  ::mkfifo(dir.Sub("pipe").c_str(), 0600);
  EXPECT_EQ(nullptr, ZEVFS::OpenFileAppend(W(dir.Sub("pipe"))));  // returns, no hang
}

// A small upload is read at once, and only from a regular file at the path itself.
TEST(FileSystemTempTest, ReadingASmallFileWhole) {
  ZEVTest::TempDir dir;
  WriteFile(dir.Sub("small"), "four");
  std::filesystem::create_symlink(dir.Sub("small"), dir.Sub("link"));
  ::mkfifo(dir.Sub("pipe").c_str(), 0600);
  std::string bytes;
  // The limit is inclusive: four bytes fit into 4. A larger file gives false, while a path that is
  // missing or no regular file throws, so a caller can tell the two apart.
  EXPECT_TRUE(ZEVFS::ReadSmallFile(W(dir.Sub("small")), 4, bytes));
  EXPECT_EQ("four", bytes);
  EXPECT_FALSE(ZEVFS::ReadSmallFile(W(dir.Sub("small")), 3, bytes)) << "more than asked for";
  for (const char* refused : {"link", "pipe", "missing"}) {
    SCOPED_TRACE(refused);
    EXPECT_ANY_THROW(ZEVFS::ReadSmallFile(W(dir.Sub(refused)), 100, bytes));
  }
}

TEST(FileSystemTempTest, TempFileAutoDeleteRemovesFilesAndTrees) {
  ZEVTest::TempDir dir;
  WriteFile(dir.Sub("file"), "x");
  std::filesystem::create_directories(dir.Sub("tree/sub"));
  WriteFile(dir.Sub("tree/sub/f"), "x");
  ::chmod(dir.Sub("tree/sub").c_str(), 0555);
  {
    // The guards act when the block ends. The tree contains a 0555 folder, whose file an ordinary
    // user cannot remove until the lock is lifted, and the guard for the missing path must stay
    // silent.
    ZEV::TempFileAutoDelete file(W(dir.Sub("file")));
    ZEV::TempFileAutoDelete tree(W(dir.Sub("tree")));
    ZEV::TempFileAutoDelete missing(W(dir.Sub("missing")));
  }
  EXPECT_EQ(0, FSTest::CountEntries(dir.Path()));

  WriteFile(dir.Sub("unwound"), "x");
  try {
    ZEV::TempFileAutoDelete guard(W(dir.Sub("unwound")));
    // The guard's destructor runs while this exception is on its way. The handler below is needed
    // for that, as without one the program would end and the clean-up might never run.
    throw std::runtime_error("leaving the scope");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("unwound")));
}

}  // namespace
