// ctest-label: component
// The conflict handlers with the real local hierarchy, sync.db, server
// mirror and transfer strategy against the in-process reference server.

#include <gtest/gtest.h>

#include "filesync/ServerPairFixture.h"
#include "localdb/RecordPropertyNames.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace {

using ZEV::FileInformation;
using Events = std::vector<std::string>;
using Contents = std::map<std::string, std::string>;

class FileConflictTest : public ZEVTest::ServerPairFixture {
 protected:
  // Replaces the MD5 the mirror keeps for a server file; answers the
  // mirror's record.
  FileInformation PlantServerMD5(const FileInformation& serverFile, const std::wstring& md5) {
    FileInformation planted = serverFile;
    planted.SetExtendedProperty(ZEV::MD5HASH_PROPERTY, md5);
    ZEV::SQLiteFileServerDatabase(serverDB_).UpdateFile(planted);
    const FileInformation read = ServerFile(serverFile.GetFileID());
    EXPECT_EQ(md5, read.GetExtendedProperty(ZEV::MD5HASH_PROPERTY));
    return read;
  }
  std::wstring LocalMD5(const std::string& name) { return local_->GetFileMD5Hash(ScanLocal(name)); }
  static std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) {
      c = static_cast<wchar_t>(towupper(c));
    }
    return text;
  }
};

TEST_F(FileConflictTest, ConflictsAsATable) {
  enum Md5 {
    kServersOwn,  // the MD5 the server reported
    kUpperCase,   // the server's MD5 in upper-case letters
    kEmpty,       // the mirror holds none
    kLocalFiles,  // the local file's MD5, whatever the server holds
  };
  struct Row {
    const char* name;
    bool bothNew;  // else both modified since a synchronised pair
    std::string localBytes;
    std::string serverBytes;
    Md5 md5;
    bool quotaFull;
    Events events;
  };
  const std::string same = "the same bytes on both sides";
  // The server stores the upload as a new file beside its own, under a name
  // of its choosing that the local file then takes.
  const Events kModifiedSplit = {"BeforeUploadFile(0)",   "AfterUploadFile(0)",
                                 "BeforeRenameFile(1)",   "AfterRenameFile(1)",
                                 "BeforeDownloadFile(1)", "AfterDownloadFile(1)"};
  const std::vector<Row> rows = {
      {"same content new on both sides, server MD5 in upper case",
       true,
       same,
       same,
       kUpperCase,
       false,
       {"OnFileCorrelated(1)"}},
      {"same content modified on both sides",
       false,
       same,
       same,
       kServersOwn,
       false,
       {"OnFileCorrelated(0)"}},
      {"different content new on both sides",
       true,
       "local version",
       "server version, longer",
       kServersOwn,
       false,
       {"BeforeRenameFile(1)", "AfterRenameFile(1)", "BeforeUploadFile(1)", "AfterUploadFile(1)",
        "BeforeDownloadFile(1)", "AfterDownloadFile(1)"}},
      {"different content modified on both sides", false, "local version", "server version, longer",
       kServersOwn, false, kModifiedSplit},
      // The sizes decide before any MD5: a planted server MD5 equal to the
      // local one does not make different files the same.
      {"sizes differ, equal MD5 texts planted",
       true,
       "short",
       "longer bytes",
       kLocalFiles,
       false,
       {"BeforeRenameFile(1)", "AfterRenameFile(1)", "BeforeUploadFile(1)", "AfterUploadFile(1)",
        "BeforeDownloadFile(1)", "AfterDownloadFile(1)"}},
      // Without a server MD5 there is nothing to compare the local file with.
      {"server MD5 empty", false, same, same, kEmpty, false, kModifiedSplit},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string stem = "c" + std::to_string(++n);
    const std::string name = stem + ".txt";
    const auto root = RootRecord();
    FilePtr file;
    FileInformation localCurrent;
    FileInformation serverCurrent;
    if (r.bothNew) {
      WriteLocal(name, r.localBytes);
      localCurrent = ScanLocal(name);
      serverCurrent = ServerFile(UploadByOtherClient(name, r.serverBytes));
      file = Record(nullptr, &localCurrent, nullptr, &serverCurrent);
    } else {
      const Pair pair = SynchronizedPair(name, "synchronised once");
      WriteLocal(name, r.localBytes);
      localCurrent = ScanLocal(name);
      ReviseByOtherClient(pair.remote, r.serverBytes);
      serverCurrent = ServerFile(pair.remote.GetFileID());
      file = Record(&pair.local, &localCurrent, &pair.remote, &serverCurrent);
    }
    switch (r.md5) {
      case kServersOwn:
        break;
      case kUpperCase:
        serverCurrent = PlantServerMD5(
            serverCurrent, Upper(serverCurrent.GetExtendedProperty(ZEV::MD5HASH_PROPERTY)));
        break;
      case kEmpty:
        serverCurrent = PlantServerMD5(serverCurrent, L"");
        break;
      case kLocalFiles:
        // In the mirror only, where the comparison reads it: the download that
        // follows checks the bytes against the MD5 the server listed.
        PlantServerMD5(serverCurrent, LocalMD5(name));
        break;
    }
    file->Remote.SetCurrentFile(&serverCurrent);
    root->Files.push_back(file);
    listener_->events.clear();

    EXPECT_TRUE(Walk(root));
    EXPECT_EQ(r.events, listener_->FileEvents());
    Contents local = LocalContents();
    Contents server = ServerContents();
    if (r.events.front() == std::string("OnFileCorrelated(") + (r.bothNew ? "1)" : "0)")) {
      // One correlation, nothing transferred: the server copy is the same
      // revision, and the pair is what sync.db holds.
      EXPECT_EQ(1u, root->Files.size());
      EXPECT_EQ(r.localBytes, local[name]);
      EXPECT_EQ(r.serverBytes, server[name]);
      EXPECT_EQ(serverCurrent.GetContentVersion(),
                ServerFile(serverCurrent.GetFileID()).GetContentVersion());
      EXPECT_EQ(serverCurrent.GetFileID(), CorrelatedWith(localCurrent.GetFileID()));
      EXPECT_EQ(0u, file->SyncActions);
    } else {
      // Both versions on both sides, under the same names.
      const std::string other = stem + " (1).txt";
      EXPECT_EQ(r.serverBytes, local[name]);
      EXPECT_EQ(r.localBytes, local[other]);
      EXPECT_EQ(r.serverBytes, server[name]);
      EXPECT_EQ(r.localBytes, server[other]);
      ASSERT_EQ(2u, root->Files.size());
      for (const FilePtr& f : root->Files) {
        ASSERT_TRUE(f->Local.GetLastFile() && f->Remote.GetLastFile());
        EXPECT_EQ(f->Remote.GetLastFile()->GetFileID(),
                  CorrelatedWith(f->Local.GetLastFile()->GetFileID()));
        EXPECT_EQ(f->Local.GetLastFile()->GetFileName(), f->Remote.GetLastFile()->GetFileName());
      }
    }
  }
}

// A full quota during the split ends the pass; the local bytes stay on disk
// and the server's file stays as it was.
TEST_F(FileConflictTest, AFullQuotaDuringTheSplitEndsThePass) {
  WriteLocal("q.txt", "the local version");
  const FileInformation local = ScanLocal("q.txt");
  const FileInformation remote = ServerFile(UploadByOtherClient("q.txt", "the server's"));
  const auto root = RootRecord();
  root->Files.push_back(Record(nullptr, &local, nullptr, &remote));
  ZEVRef::ServerLimits limits = server_->Limits();
  limits.storageQuota = 3;
  server_->SetLimits(limits);

  EXPECT_THROW(Walk(root), ZEV::InsufficientStorageException);
  EXPECT_EQ(1u, root->Files.size());
  EXPECT_EQ((Contents{{"q.txt", "the server's"}}), ServerContents());
  EXPECT_EQ((Contents{{"q (1).txt", "the local version"}}), LocalContents());
  EXPECT_EQ((Events{"BeforeRenameFile(1)", "AfterRenameFile(1)", "BeforeUploadFile(1)",
                    "UploadFileError(1):InsufficientStorageException"}),
            listener_->FileEvents());
}

// The split's local name is free on both sides: one taken on disk and
// another taken on the server (in other letter case) are both passed over.
TEST_F(FileConflictTest, TheSplitNameIsFreeOnBothSides) {
  WriteLocal("n (1).txt", "an unrelated local file");
  UploadByOtherClient("N (2).TXT", "an unrelated server file");
  WriteLocal("n.txt", "local");
  const FileInformation local = ScanLocal("n.txt");
  const FileInformation remote = ServerFile(UploadByOtherClient("n.txt", "server"));
  const auto root = RootRecord();
  const auto file = Record(nullptr, &local, nullptr, &remote);
  ZEV::FolderPath path{root};

  EXPECT_TRUE(delegate_->HandleConflictingNewFile(path, file));
  EXPECT_EQ("local", ReadLocal("n (3).txt"));
  EXPECT_EQ("local", ServerContents()["n (3).txt"]);
  ASSERT_EQ(1u, root->Files.size());
  EXPECT_EQ(remote.GetFileID(), root->Files[0]->Remote.GetCurrentFile()->GetFileID());
  EXPECT_EQ(nullptr, root->Files[0]->Local.GetCurrentFile());
}

// Missing sides are reported before anything happens.
TEST_F(FileConflictTest, MissingStatesFailBeforeAnyEvent) {
  const Pair pair = SynchronizedPair("m.txt", "m");
  const FileInformation& l = pair.local;
  const FileInformation& s = pair.remote;
  using Handler = bool (ZEV::FileSynchronizationDelegate::*)(ZEV::FolderPath&, FilePtr);
  using D = ZEV::FileSynchronizationDelegate;
  struct Row {
    const char* name;
    Handler handler;
    FilePtr file;
  };
  const Row rows[] = {
      {"new without local Current", &D::HandleConflictingNewFile,
       Record(nullptr, nullptr, nullptr, &s)},
      {"new without remote Current", &D::HandleConflictingNewFile,
       Record(nullptr, &l, nullptr, nullptr)},
      {"modified without local Current", &D::HandleConflictingModifiedFile,
       Record(&l, nullptr, &s, &s)},
      {"modified without remote Current", &D::HandleConflictingModifiedFile,
       Record(&l, &l, &s, nullptr)},
  };
  const std::vector<std::string> rowsBefore = SyncRows();
  const Contents disk = LocalContents();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    ZEV::FolderPath path{RootRecord()};
    EXPECT_FALSE(((*delegate_).*r.handler)(path, r.file));
    EXPECT_TRUE(listener_->events.empty());
    EXPECT_EQ(rowsBefore, SyncRows());
    EXPECT_EQ(disk, LocalContents());
    EXPECT_TRUE(path.back()->Files.empty());
  }
}

}  // namespace
