// ctest-label: e2e
// The databases flush at checkpoints only, so a power cut may take their last commits with it.
// Simulated here by putting back the database files of before a pass once the pass is over: the
// client then finds the files of that pass on both sides without records, and must pair each with
// its twin by content instead of moving a byte, deleting or making a copy.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "ScenarioRunner.h"
#include "support/RandomBytes.h"

namespace {

using namespace ZEVE2E;
using ZEVTest::RandomBytes;
namespace fs = std::filesystem;

bool IsDatabaseFile(const fs::path& path) {
  const std::string name = path.filename().string();
  for (const char* end : {".db", ".db-wal", ".db-shm", ".db-journal"}) {
    const std::string suffix(end);
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return true;
    }
  }
  return false;
}

// The database files of an installation (those of `only`, say "syncid", when given), copied
// aside while no pass runs, and put back later.
class DatabaseSnapshot {
 public:
  DatabaseSnapshot(const Client& client, const char* only)
      : data_(client.Home() + "/.local/share/Tarnwick"),
        copy_(client.Home() + "/db-snapshot"),
        only_(only != nullptr ? std::string(only) + ".db" : std::string()) {
    fs::create_directories(copy_);
    for (const auto& entry : fs::directory_iterator(data_)) {
      if (Taken(entry)) {
        fs::copy_file(entry.path(), copy_ / entry.path().filename());
      }
    }
  }

  void PutBack() const {
    for (const auto& entry : fs::directory_iterator(data_)) {
      if (Taken(entry)) {
        fs::remove(entry.path());
      }
    }
    for (const auto& entry : fs::directory_iterator(copy_)) {
      fs::copy_file(entry.path(), data_ / entry.path().filename());
    }
  }

 private:
  bool Taken(const fs::directory_entry& entry) const {
    return entry.is_regular_file() && IsDatabaseFile(entry.path()) &&
           entry.path().filename().string().rfind(only_, 0) == 0;
  }

  fs::path data_;
  fs::path copy_;
  std::string only_;
};

struct LostPass {
  const char* name;
  // Changes one side; the pass whose commits are lost is `victim`'s next one.
  std::function<void(Client& a, Client& b)> change;
  // The installation whose commits are lost.
  Client& (*victim)(Client& a, Client& b);
  // The one database whose commits are lost (a full disk fails the commit of one and not of
  // another); null: all of them.
  const char* only = nullptr;
};

Client& FirstClient(Client& a, Client&) { return a; }
Client& SecondClient(Client&, Client& b) { return b; }

void NewFilesOnA(Client& a, Client&) {
  for (int i = 0; i < 6; ++i) {
    a.Write("L/f" + std::to_string(i) + ".bin", RandomBytes(3000 + i, 40 + i));
  }
  a.Write("L/deeper/g.txt", "new in a folder of its own");
  a.Write("L/empty.txt", "");
}

const LostPass kLostPasses[] = {
    {"UploadOfNewFiles", NewFilesOnA, FirstClient},
    {"DownloadOfNewFiles",
     [](Client& a, Client& b) {
       NewFilesOnA(a, b);
       a.Sync();
     },
     SecondClient},
    {"UploadOfChangedFiles",
     [](Client& a, Client&) {
       a.Write("Base/one.bin", RandomBytes(5000, 7));
       a.Write("Base/two.txt", "changed on a");
     },
     FirstClient},
    {"DownloadOfChangedFiles",
     [](Client& a, Client&) {
       a.Write("Base/one.bin", RandomBytes(5000, 7));
       a.Write("Base/two.txt", "changed on a");
       a.Sync();
     },
     SecondClient},
    // Only the ID map's commits lost: the files' records stand without the rows that tie them
    // to the files on disk. Before, each such file went up once more under a free name, and the
    // next pass deleted its server original as a file gone from the disk.
    {"IDMapOfUploadOfNewFiles", NewFilesOnA, FirstClient, "syncid"},
    {"IDMapOfDownloadOfNewFiles",
     [](Client& a, Client& b) {
       NewFilesOnA(a, b);
       a.Write("Base/three.txt", "new in a folder both have");
       a.Sync();
     },
     SecondClient, "syncid"},
    // Only the pairs' commits lost after a file deleted here came back from the server, which
    // had changed it: the file on the disk is known to the local view but paired with nothing,
    // and the server's file still names the deleted copy. Before, it went up as a new file,
    // met its own name on the server and stayed there under a free name: a copy.
    {"SyncDBOfRestoreOfFileDeletedHere",
     [](Client& a, Client& b) {
       b.Remove("Base/two.txt");
       a.Write("Base/two.txt", "changed on a while b deleted it");
       a.Sync();
     },
     SecondClient, "sync"},
};

class LostCommitsTest : public testing::TestWithParam<LostPass> {};

TEST_P(LostCommitsTest, PassAfterLostCommitsPairsByContentAndTransfersNothing) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("Base/one.bin", RandomBytes(4000, 1));
  a.Write("Base/two.txt", "first version");
  a.Sync();
  b.Sync();

  GetParam().change(a, b);
  Client& victim = GetParam().victim(a, b);
  const DatabaseSnapshot before(victim, GetParam().only);
  const PassResult lost = victim.Sync();
  EXPECT_GT(lost.uploads + lost.downloads, 0) << lost;
  const WorkspaceTree serverTree = server.Tree();
  before.PutBack();

  const PassResult next = victim.Sync();
  EXPECT_TRUE(next.TransferredNothing()) << next;
  EXPECT_EQ(serverTree, server.Tree()) << "the server changed on the pass after the loss";

  a.Sync();
  b.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
}

INSTANTIATE_TEST_SUITE_P(Passes, LostCommitsTest, testing::ValuesIn(kLostPasses),
                         [](const auto& info) { return std::string(info.param.name); });

// As the row SyncDBOfRestoreOfFileDeletedHere, with the restored file edited before the next
// pass: it is no longer the server's version, so nothing pairs it with the server's file, and
// both versions stay.
TEST(LostCommitsEditTest, RestoredFileEditedAfterItsPairWasLostKeepsBothVersions) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("Base/two.txt", "first version");
  a.Sync();
  b.Sync();
  b.Remove("Base/two.txt");
  a.Write("Base/two.txt", "changed on a while b deleted it");
  a.Sync();
  const DatabaseSnapshot before(b, "sync");
  b.Sync();
  ASSERT_EQ("changed on a while b deleted it", b.Read("Base/two.txt"));
  before.PutBack();

  b.Write("Base/two.txt", "edited on b after the restore");
  b.Sync();
  a.Sync();
  b.Sync();
  ExpectConverged(a, b, server);
  std::multiset<std::string> contents;
  for (const std::string& path : a.FilesIn("Base")) {
    contents.insert(a.Read(path));
  }
  EXPECT_EQ((std::multiset<std::string>{"changed on a while b deleted it",
                                        "edited on b after the restore"}),
            contents);
}

}  // namespace
