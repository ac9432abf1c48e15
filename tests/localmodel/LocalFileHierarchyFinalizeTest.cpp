// ctest-label: component
// Putting finished downloads into place, on a real temporary workspace with
// real lwv.db and syncid.db.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "localdb/DatabaseTestSupport.h"
#include "localmodel/FinalizeFixture.h"
#include "localmodel/streams/DownloadTempFile.h"

namespace {

namespace fs = std::filesystem;
using ZEV::FileInformation;
using ZEV::FileTransferException;

constexpr ZEV_TIMESTAMP kServerCreated = 1500000000;
constexpr ZEV_TIMESTAMP kServerModified = 1600000000;

struct stat StatOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

// Installs a hook on the file system layer's flushes and renames for the
// scope of a test.
class StepHook {
 public:
  explicit StepHook(ZEVFS::DurableStepHook hook) { ZEVFS::SetDurableStepHook(std::move(hook)); }
  ~StepHook() { ZEVFS::SetDurableStepHook(nullptr); }
  StepHook(const StepHook&) = delete;
  StepHook& operator=(const StepHook&) = delete;
};

// Lets a test turn off the free-name choice, as the local-content operations
// do for their own duration.
class NoRenameHierarchy : public ZEV::LocalFileHierarchy {
 public:
  using ZEV::LocalFileHierarchy::LocalFileHierarchy;
  void RefuseTakenNames() { mRenameOnConflict = false; }
};

class FinalizeTest : public ZEVTest::FinalizeFixture {
 protected:
  void TearDown() override {
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kKeepTempFiles);
    FinalizeFixture::TearDown();
  }

  // A finished download for the relative destination, its temporary file
  // made the way the download streams make it.
  std::string Downloaded(const std::string& relative, const std::string& content) {
    auto stream = ZEV::CreateDownloadTempFile(ZEVFS::GetPrivateTempFolder(), WAbs(relative));
    stream->Write(content.data(), content.size());
    stream->Close();
    return ZEV::WideToUTF8(stream->GetFilePath());
  }

  std::wstring Finalize(const FileInformation* recorded, unsigned long long expectedSize,
                        const std::string& temp, const std::string& relative,
                        ZEV::ILocalFileHierarchy* hierarchy = nullptr) {
    boost::shared_ptr<FileInformation> copy;
    if (recorded != nullptr) {
      copy = boost::make_shared<FileInformation>(*recorded);
    }
    return (hierarchy != nullptr ? *hierarchy : H())
        .FinalizeFileDownload(copy, expectedSize, W(temp), WAbs(relative), L"univ-server",
                              kServerCreated, kServerModified);
  }

  // The download temporary files left in the private temporary folder.
  std::vector<std::string> LeftoverTempFiles() const {
    std::vector<std::string> names;
    const std::string folder = ZEV::WideToUTF8(ZEVFS::GetPrivateTempFolder());
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(ZEV::WideToUTF8(ZEV::kDownloadTempFilePrefix), 0) == 0) {
        names.push_back(name);
      }
    }
    return names;
  }

  static void ExpectTransferError(FileTransferException::ErrorType type,
                                  const std::function<void()>& call) {
    try {
      call();
      ADD_FAILURE() << "expected FileTransferException " << type;
    } catch (const FileTransferException& e) {
      EXPECT_EQ(type, e.Code());
      EXPECT_STREQ("FileTransferException", e.what());
    }
  }
};

TEST_F(FinalizeTest, NewFileGetsServerTimesAndItsRecord) {
  const std::string temp = Downloaded("new.txt", "server content");
  EXPECT_EQ(WAbs("new.txt"), Finalize(nullptr, 14, temp, "new.txt"));
  EXPECT_EQ("server content", ReadFile("new.txt"));
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(kServerModified, static_cast<ZEV_TIMESTAMP>(StatOf(Abs("new.txt")).st_mtime));

  FileInformation row;
  ASSERT_TRUE(LWVFile(File("new.txt").GetFileID(), row));
  EXPECT_EQ(L"univ-server", row.GetFileUnivID());
  EXPECT_EQ(14u, row.GetFileSize());
  EXPECT_EQ(kServerModified, row.GetLastModified());
}

// Restores the process's umask at the end of a test.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) { ZEVFS::RereadUmask(); }
  ~ScopedUmask() {
    ::umask(saved_);
    ZEVFS::RereadUmask();
  }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

// The temporary file is private while it is written; the file in place has the mode any
// program of the user would give it: a new file's under the umask, a replaced file's own.
TEST_F(FinalizeTest, FilesInPlaceGetTheUsersModeNotThePrivateOne) {
  const struct {
    mode_t umask;
    mode_t existing;  // 0: a new file
    mode_t expected;
  } rows[] = {
      {022, 0, 0644},
      {027, 0, 0640},
      {077, 0, 0600},
      {022, 0755, 0755},  // a script stays runnable
      {022, 0600, 0600},  // a file the user made private stays private
  };
  int n = 0;
  for (const auto& row : rows) {
    const std::string name = "mode" + std::to_string(n++) + ".txt";
    SCOPED_TRACE(name);
    ScopedUmask mask(row.umask);
    const FileInformation* recorded = nullptr;
    FileInformation before;
    if (row.existing != 0) {
      WriteFile(name, "old");
      ASSERT_EQ(0, ::chmod(Abs(name).c_str(), row.existing));
      Reconcile();
      before = File(name);
      recorded = &before;
    }
    const std::string temp = Downloaded(name, "new");
    EXPECT_EQ(0600u, StatOf(temp).st_mode & 0777) << "private while written";
    EXPECT_EQ(WAbs(name), Finalize(recorded, 3, temp, name));
    EXPECT_EQ(row.expected, StatOf(Abs(name)).st_mode & 0777);
  }
}

// The existing file keeps its content and times; the download goes to the
// first free numbered name, which is returned.
TEST_F(FinalizeTest, TakenNameLandsAsNumberedName) {
  WriteFile("a.txt", "mine");
  Touch("a.txt", 1234567890);
  Reconcile();

  EXPECT_EQ(WAbs("a (1).txt"), Finalize(nullptr, 6, Downloaded("a.txt", "theirs"), "a.txt"));
  EXPECT_EQ(WAbs("a (2).txt"), Finalize(nullptr, 5, Downloaded("a.txt", "third"), "a.txt"));

  EXPECT_EQ("mine", ReadFile("a.txt"));
  EXPECT_EQ(1234567890, StatOf(Abs("a.txt")).st_mtime);
  EXPECT_EQ("theirs", ReadFile("a (1).txt"));
  EXPECT_EQ("third", ReadFile("a (2).txt"));
  EXPECT_EQ(L"univ-server", File("a (1).txt").GetFileUnivID());
  EXPECT_NE(File("a.txt").GetFileID(), File("a (1).txt").GetFileID());
}

TEST_F(FinalizeTest, TakenNameWithoutRenamingIsANameConflict) {
  WriteFile("a.txt", "mine");
  NoRenameHierarchy strict(W(root_), W(lwvPath_), W(idPath_), L"", true);
  strict.RefuseTakenNames();
  const std::string temp = Downloaded("a.txt", "theirs");
  ExpectTransferError(FileTransferException::FileNameConflict,
                      [&] { Finalize(nullptr, 6, temp, "a.txt", &strict); });
  EXPECT_EQ("mine", ReadFile("a.txt"));
  EXPECT_FALSE(Exists("a (1).txt"));
  EXPECT_TRUE(fs::exists(temp));  // kept for a later pass
}

// The download replaces the file by renaming the temporary file over it:
// the destination is the temporary file's inode afterwards, never a copy
// written in place.
TEST_F(FinalizeTest, ChangedFileIsReplacedByRenameAndKeepsItsSyncID) {
  WriteFile("doc.txt", "version 1");
  Reconcile();
  const FileInformation recorded = File("doc.txt");
  const std::string temp = Downloaded("doc.txt", "version two");
  const ino_t tempInode = StatOf(temp).st_ino;

  EXPECT_EQ(WAbs("doc.txt"), Finalize(&recorded, 11, temp, "doc.txt"));
  EXPECT_EQ(tempInode, StatOf(Abs("doc.txt")).st_ino);
  EXPECT_EQ("version two", ReadFile("doc.txt"));
  EXPECT_FALSE(fs::exists(temp));
  const FileInformation after = File("doc.txt");
  EXPECT_EQ(recorded.GetFileID(), after.GetFileID());
  EXPECT_EQ(L"univ-server", after.GetFileUnivID());
  EXPECT_EQ(kServerModified, after.GetLastModified());
}

// A local change made while the download ran is never overwritten, whether
// a reconciliation has recorded it yet or not.
TEST_F(FinalizeTest, StaleDestinationIsAVersionConflictAndKeepsTheEdit) {
  struct Case {
    const char* name;
    std::string edit;
    bool reconciled;
  };
  const Case cases[] = {
      {"longer edit, unrecorded", "the user's longer local edit", false},
      {"same-size edit, unrecorded", "versioN 1", false},
      {"edit recorded by a reconciliation", "recorded edit", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("doc.txt", "version 1");
    Touch("doc.txt", 1300000000);
    Reconcile();
    const FileInformation recorded = File("doc.txt");
    const std::string temp = Downloaded("doc.txt", "server version");

    WriteFile("doc.txt", c.edit);
    Touch("doc.txt", 1300000077);
    if (c.reconciled) {
      Reconcile();
    }
    ExpectTransferError(FileTransferException::FileVersionConflict,
                        [&] { Finalize(&recorded, 14, temp, "doc.txt"); });
    EXPECT_EQ(c.edit, ReadFile("doc.txt"));
    EXPECT_EQ(1300000077, StatOf(Abs("doc.txt")).st_mtime);
    EXPECT_TRUE(fs::exists(temp));
    if (!c.reconciled) {
      FileInformation row;
      ASSERT_TRUE(LWVFile(recorded.GetFileID(), row));
      EXPECT_EQ(recorded.GetContentVersion(), row.GetContentVersion());
    }
    fs::remove(temp);
  }
}

// A record the local view holds without content (its file was never put on
// this disk) has nothing at its path to protect: a file the user made there
// since is another one, which stays, and the download lands beside it under
// the record's sync ID.
TEST_F(FinalizeTest, RecordWithoutContentLandsBesideAnotherFileOfItsName) {
  Reconcile();
  FileInformation server;
  server.SetFileID(L"server-id");
  server.SetFileName(L"f.txt");
  server.SetFileSize(6);
  const FileInformation recorded = H().SetNewFile(server, Root());
  WriteFile("f.txt", "the user's new file");
  Reconcile();

  EXPECT_EQ(WAbs("f (1).txt"), Finalize(&recorded, 6, Downloaded("f.txt", "server"), "f.txt"));
  EXPECT_EQ("the user's new file", ReadFile("f.txt"));
  EXPECT_EQ("server", ReadFile("f (1).txt"));
  EXPECT_EQ(recorded.GetFileID(), File("f (1).txt").GetFileID());
  EXPECT_NE(recorded.GetFileID(), File("f.txt").GetFileID());
}

TEST_F(FinalizeTest, SizeMismatchDeletesTheTemporaryFileAndTouchesNothing) {
  WriteFile("doc.txt", "version 1");
  Reconcile();
  const FileInformation recorded = File("doc.txt");
  const std::string changed = Downloaded("doc.txt", "short");
  try {
    Finalize(&recorded, 100, changed, "doc.txt");
    ADD_FAILURE() << "expected UnexpectedFileSizeException";
  } catch (const ZEV::UnexpectedFileSizeException& e) {
    EXPECT_EQ(100u, e.GetExpected());
    EXPECT_EQ(5u, e.GetActual());
  }
  EXPECT_THROW(Finalize(nullptr, 2, Downloaded("new.txt", "longer"), "new.txt"),
               ZEV::UnexpectedFileSizeException);

  EXPECT_EQ("version 1", ReadFile("doc.txt"));
  EXPECT_FALSE(Exists("new.txt"));
  EXPECT_EQ(std::vector<std::string>(), LeftoverTempFiles());
}

TEST_F(FinalizeTest, KeepTempPreferenceKeepsAMismatchedDownload) {
  ASSERT_TRUE(ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kKeepTempFiles, true));
  const std::string temp = Downloaded("new.txt", "short");
  EXPECT_THROW(Finalize(nullptr, 100, temp, "new.txt"), ZEV::UnexpectedFileSizeException);
  EXPECT_TRUE(fs::exists(temp));
}

TEST_F(FinalizeTest, ExpectedSizeZeroAcceptsAnySize) {
  EXPECT_EQ(WAbs("any.txt"), Finalize(nullptr, 0, Downloaded("any.txt", "whatever"), "any.txt"));
  EXPECT_EQ("whatever", ReadFile("any.txt"));
}

TEST_F(FinalizeTest, VanishedDestinationIsPutBackUnderTheRecordedSyncID) {
  WriteFile("gone.txt", "old");
  Reconcile();
  const FileInformation recorded = File("gone.txt");
  fs::remove(Abs("gone.txt"));
  Finalize(&recorded, 3, Downloaded("gone.txt", "new"), "gone.txt");
  EXPECT_EQ("new", ReadFile("gone.txt"));
  EXPECT_EQ(recorded.GetFileID(), File("gone.txt").GetFileID());
}

// A crash right after the rename must find the content on the disk: the
// temporary file is flushed before it is renamed into place, for a new file
// and for a changed one.
TEST_F(FinalizeTest, TemporaryFileIsFlushedBeforeTheRenameThatPutsItInPlace) {
  WriteFile("doc.txt", "version 1");
  Reconcile();
  const FileInformation recorded = File("doc.txt");
  struct Case {
    const char* destination;
    const FileInformation* recorded;
  };
  for (const Case& c : {Case{"new.txt", nullptr}, Case{"doc.txt", &recorded}}) {
    SCOPED_TRACE(c.destination);
    const std::string temp = Downloaded(c.destination, "server");
    std::vector<std::string> steps;
    {
      StepHook hook([&](ZEVFS::DurableStep step, const std::string& path, const std::string& to) {
        if (path == temp) {
          steps.push_back(step == ZEVFS::DurableStep::kFlushFile ? "flush" : "rename to " + to);
        }
      });
      Finalize(c.recorded, 6, temp, c.destination);
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ("rename to " + Abs(c.destination), steps.back());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "flush"), steps.end());
    EXPECT_EQ("server", ReadFile(c.destination));
  }
}

// The rename's folder is flushed after the rename and before the commit that
// records the file: a power cut never leaves a record of a file whose name
// did not reach the disk. What the LWV holds for the file, read through a
// connection of its own when the folder's flush is reported, is still what it
// held before; by the end of the commit it is the new record.
TEST_F(FinalizeTest, FolderOfTheRenameIsFlushedBeforeTheFileIsRecorded) {
  MakeFolder("Sub");
  WriteFile("Sub/doc.txt", "version 1");
  Reconcile();
  const FileInformation recorded = File("Sub/doc.txt");
  struct Case {
    const char* destination;
    const char* folder;
    const FileInformation* recorded;
  };
  for (const Case& c : {Case{"new.txt", "", nullptr}, Case{"Sub/doc.txt", "Sub", &recorded}}) {
    SCOPED_TRACE(c.destination);
    const std::string name = fs::path(c.destination).filename().string();
    const std::string folder = Abs(c.folder);
    const auto record = [&] {
      ZEVTest::RawConnection lwv(lwvPath_);
      return lwv.Column("SELECT LastModifiedTime FROM Files WHERE FileName = '" + name + "'");
    };
    const std::vector<std::string> before = record();
    const std::string temp = Downloaded(c.destination, "server");
    std::vector<std::string> steps;
    {
      StepHook hook([&](ZEVFS::DurableStep step, const std::string& path, const std::string& to) {
        if (step == ZEVFS::DurableStep::kRename && path == temp) {
          steps.push_back("rename to " + to);
        } else if (step == ZEVFS::DurableStep::kFlushFolder && path == folder) {
          steps.push_back("flush folder");
          EXPECT_EQ(before, record());
        }
      });
      Finalize(c.recorded, 6, temp, c.destination);
    }
    const std::vector<std::string> expected = {"rename to " + Abs(c.destination), "flush folder"};
    EXPECT_EQ(expected, steps);
    EXPECT_NE(before, record());
    EXPECT_EQ("server", ReadFile(c.destination));
  }
}

// A file that appears at the destination between the checks and the rename
// is never overwritten: the commit ends in a conflict, the file that
// appeared keeps its content and the download is kept for a later pass.
TEST_F(FinalizeTest, FileThatAppearsJustBeforeTheRenameIsNeverOverwritten) {
  WriteFile("gone.txt", "old");
  Reconcile();
  const FileInformation recorded = File("gone.txt");
  fs::remove(Abs("gone.txt"));
  struct Case {
    const char* destination;
    const FileInformation* recorded;
    FileTransferException::ErrorType expected;
  };
  const Case cases[] = {
      {"new.txt", nullptr, FileTransferException::FileNameConflict},
      {"gone.txt", &recorded, FileTransferException::FileVersionConflict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    const std::string temp = Downloaded(c.destination, "server");
    StepHook hook([&](ZEVFS::DurableStep step, const std::string& path, const std::string& to) {
      if (step == ZEVFS::DurableStep::kRename && path == temp) {
        std::ofstream(to, std::ios::binary) << "made meanwhile";
      }
    });
    ExpectTransferError(c.expected, [&] { Finalize(c.recorded, 6, temp, c.destination); });
    EXPECT_EQ("made meanwhile", ReadFile(c.destination));
    EXPECT_TRUE(fs::exists(temp));
  }
}

// In a folder that is read-only in the LWV the downloaded file ends up
// locked, and the folder is locked again after the commit. A file the user
// locked keeps its lock through a replacement.
TEST_F(FinalizeTest, LocksSurviveTheCommit) {
  MakeFolder("Shared");
  WriteFile("locked.txt", "v1");
  Reconcile();
  H().SetFolderReadOnly(Folder("Shared"), true);
  ASSERT_FALSE(OwnerCanWrite("Shared"));
  Finalize(nullptr, 4, Downloaded("Shared/x.txt", "data"), "Shared/x.txt");
  EXPECT_EQ("data", ReadFile("Shared/x.txt"));
  EXPECT_FALSE(OwnerCanWrite("Shared/x.txt"));
  EXPECT_FALSE(OwnerCanWrite("Shared"));

  fs::permissions(Abs("locked.txt"), fs::perms::all, fs::perm_options::remove);
  fs::permissions(Abs("locked.txt"), fs::perms::owner_read, fs::perm_options::add);
  const FileInformation recorded = File("locked.txt");
  Finalize(&recorded, 2, Downloaded("locked.txt", "v2"), "locked.txt");
  EXPECT_EQ("v2", ReadFile("locked.txt"));
  EXPECT_FALSE(OwnerCanWrite("locked.txt"));
}

}  // namespace
