// ctest-label: component
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "FileSystemTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemChanges.h"
#include "foundation/FileSystemFlush.h"
#include "support/TempHome.h"

// An overwrite whose copy fails part-way must leave the destination's old
// content in place: the new content goes to a temporary file beside it and
// only a complete, flushed copy is renamed over it.

namespace {

using FSTest::ReadFile;
using FSTest::W;
using FSTest::WriteFile;

const std::string kOld = "the old content that must survive";

TEST(FileSystemCrashSafetyTest, AFileSizeLimitHitMidCopyLeavesTheOldFile) {
  ZEVTest::TempDir dir;
  WriteFile(dir.Sub("big"), std::string(256 * 1024, 'n'));
  WriteFile(dir.Sub("dst"), kOld);
  const std::string root = dir.Path();
  // The limit is process-wide, so the copy runs in a child. Writes past it
  // fail with EFBIG after 64 KiB have been written.
  EXPECT_TRUE(FSTest::RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return false;
    }
    try {
      ZEVFS::CopyFilespec(W(root + "/big"), W(root + "/dst"), true, true);
    } catch (const ZEV::LocalFileIOException& e) {
      return e.GetError() == static_cast<unsigned long>(EFBIG);
    }
    return false;
  }));
  EXPECT_EQ(kOld, ReadFile(dir.Sub("dst")));
  EXPECT_EQ(2, FSTest::CountEntries(dir.Path())) << "temporary file left behind";
}

TEST(FileSystemCrashSafetyTest, AFullDiskMidCopyLeavesTheOldFile) {
  ZEVTest::TempDir dir;
  FSTest::SmallTmpfs small(dir.Path(), "64k");
  if (!small.Mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  WriteFile(dir.Sub("big"), std::string(256 * 1024, 'n'));
  WriteFile(small.Path() + "/dst", kOld);
  try {
    ZEVFS::CopyFilespec(W(dir.Sub("big")), W(small.Path() + "/dst"), true, true);
    ADD_FAILURE() << "the copy did not fail";
  } catch (const ZEV::LocalFileIOException& e) {
    EXPECT_EQ(static_cast<unsigned long>(ENOSPC), e.GetError());
  }
  EXPECT_EQ(kOld, ReadFile(small.Path() + "/dst"));
  EXPECT_EQ(1, FSTest::CountEntries(small.Path())) << "temporary file left behind";

  // A move across file systems copies too, and fails the same way.
  try {
    ZEVFS::MoveFilespec(W(dir.Sub("big")), W(small.Path() + "/dst"), true, true);
    ADD_FAILURE() << "the move did not fail";
  } catch (const ZEV::LocalFileIOException& e) {
    EXPECT_EQ(static_cast<unsigned long>(ENOSPC), e.GetError());
  }
  EXPECT_EQ(kOld, ReadFile(small.Path() + "/dst"));
  EXPECT_EQ(256u * 1024u, ReadFile(dir.Sub("big")).size());
  EXPECT_EQ(1, FSTest::CountEntries(small.Path()));
}

TEST(FileSystemCrashSafetyTest, ASourceThatCannotBeCopiedLeavesTheOldFile) {
  ZEVTest::TempDir dir;
  WriteFile(dir.Sub("dst"), kOld);
  std::filesystem::create_directory(dir.Sub("unreadable"));
  WriteFile(dir.Sub("unreadable/src"), "new");
  ::chmod(dir.Sub("unreadable/src").c_str(), 0);
  FSTest::ChownTree(dir.Path(), FSTest::kNobody);
  const std::string root = dir.Path();
  EXPECT_TRUE(FSTest::RunInChild(
      [&] {
        try {
          ZEVFS::CopyFilespec(W(root + "/unreadable/src"), W(root + "/dst"), true, true);
        } catch (const ZEV::LocalFileAccessDeniedException&) {
          return true;
        }
        return false;
      },
      true));
  EXPECT_EQ(kOld, ReadFile(dir.Sub("dst")));
  EXPECT_EQ(2, FSTest::CountEntries(dir.Path()));
}

// A download's bytes are flushed ahead on another thread, and the flushes before their rename
// are then left out: only while the file is still the one flushed. A file written to or
// replaced since is flushed again. Every case has a path of its own, as temporary files do.
TEST(FileSystemCrashSafetyTest, AFileFlushedAheadIsFlushedAgainWhenItChanged) {
  ZEVTest::TempDir dir;
  std::string path;
  int flushes = 0;
  ZEVFS::SetDurableStepHook(
      [&](ZEVFS::DurableStep step, const std::string& at, const std::string&) {
        if (step == ZEVFS::DurableStep::kFlushFile && at == path) {
          ++flushes;
        }
      });
  struct Case {
    const char* change;
    bool flushAhead;
    std::function<void()> apply;
    int flushesBeforeRename;
  };
  const Case cases[] = {
      {"unchanged", true, [] {}, 0},
      {"never flushed ahead", false, [] {}, 2},
      {"appended to", true, [&] { std::ofstream(path, std::ios::app) << "more"; }, 2},
      {"replaced by another file", true,
       [&] {
         WriteFile(dir.Sub("other"), "bytes");
         std::filesystem::rename(dir.Sub("other"), path);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    path = dir.Sub(std::string("download ") + c.change);
    WriteFile(path, "bytes");
    if (c.flushAhead) {
      ZEVFS::FlushFileContentAhead(W(path));
    }
    c.apply();
    flushes = 0;
    // Twice, as the download of a changed file flushes before its last checks and again
    // right before the rename.
    ZEVFS::FlushFileContent(W(path));
    ZEVFS::FlushFileContent(W(path));
    EXPECT_EQ(c.flushesBeforeRename, flushes);
  }
  ZEVFS::SetDurableStepHook(nullptr);
}

}  // namespace
