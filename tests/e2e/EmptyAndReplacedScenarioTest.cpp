// ctest-label: e2e
// Empty files and folders, a file and a folder trading places under one name or made under
// one name on two sides, and a folder replaced by another of its name.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScenarioRunner.h"
#include "support/FileContents.h"
#include "support/TempHome.h"

namespace {

using namespace ZEVE2E;

// Whether `path` is `folder`/`file` or the same in a numbered twin of the folder ("Q (1)/file").
bool InFolderOrTwin(const std::string& path, const std::string& folder, const std::string& file) {
  const std::string tail = "/" + file;
  if (path.size() < folder.size() + tail.size() || path.compare(0, folder.size(), folder) != 0 ||
      path.compare(path.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string middle = path.substr(folder.size(), path.size() - folder.size() - tail.size());
  if (middle.empty()) {
    return true;
  }
  if (middle.size() < 4 || middle.compare(0, 2, " (") != 0 || middle.back() != ')') {
    return false;
  }
  for (std::size_t i = 2; i + 1 < middle.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(middle[i]))) {
      return false;
    }
  }
  return true;
}

// Every side holds `file` with `bytes` in `folder` or in a numbered twin of it ("Q (1)"): the
// agent numbers a folder that goes up while the server still holds one of its name, and a
// failed request may leave a name taken for a pass.
void ExpectInFolderOrTwin(Client& a, Client& b, const std::string& folder, const std::string& file,
                          const std::string& bytes) {
  for (Client* client : {&a, &b}) {
    std::string found;
    for (const auto& entry : client->Tree()) {
      if (InFolderOrTwin(entry.first, folder, file)) {
        found = entry.first;
      }
    }
    EXPECT_EQ(found.empty() ? std::string() : client->Read(found), bytes)
        << Describe(client->Tree());
  }
}

// A file both sides hold, renamed on the server, while the server moves a folder a chose again to
// the file's old name: the file takes its new name before the folder is put back in its place, and
// that pass succeeds. With `edit`, a edits the file meanwhile. (b moves the folder before it
// renames the file, so its disk may number the folder.)
TwoClientCase RenamedFromNameOfFolderChosenAgain(const char* name, const std::string& top,
                                                 const std::string& edit) {
  const std::string bytes = edit.empty() ? "a file the server renames" : edit;
  return {name,
          [top](Client& a, Client&, ScenarioServer&) {
            a.Write(top + "/doc", "a file the server renames");
            a.Write(top + "/in/doc/h.txt", "in a folder a drops");
          },
          [top, edit](Client& a, Client&, ScenarioServer& server) {
            a.Deselect(top + "/in/doc");
            a.Sync();
            a.Select(top + "/in/doc");
            if (!edit.empty()) {
              a.Write(top + "/doc", edit);
            }
            server.User().Rename(top + "/doc", "doc.txt");
            server.User().Move(top + "/in/doc", top);
            a.Sync();
            a.Write(top + "/later/l.txt", "for the pass that meets the fault");
          },
          [top, bytes](Client& a, Client& b, ScenarioServer&) {
            EXPECT_EQ(a.Read(top + "/doc.txt"), bytes);
            EXPECT_EQ(b.Read(top + "/doc.txt"), bytes);
            ExpectInFolderOrTwin(a, b, top + "/doc", "h.txt", "in a folder a drops");
          }};
}

const TwoClientCase kEmptyAndReplaced[] = {
    {"EmptyFilesAndFolders", nullptr,
     [](Client& a, Client& b, ScenarioServer& server) {
       a.Write("E/empty.txt", "");
       a.MakeFolder("E/void");
       b.MakeFolder("E2/deeper/deepest");
       b.Write("E2/zero", "");
       server.User().MakeFolder("E3/from-server");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_TRUE(client->Exists("E/void"));
         EXPECT_TRUE(client->Exists("E2/deeper/deepest"));
         EXPECT_TRUE(client->Exists("E3/from-server"));
         EXPECT_TRUE(client->Exists("E2/zero"));
       }
     }},
    {"FileReplacedByFolder",
     [](Client& a, Client&, ScenarioServer&) { a.Write("FR/thing", "a file, then a folder"); },
     [](Client& a, Client&, ScenarioServer&) {
       a.Remove("FR/thing");
       a.Write("FR/thing/inside.txt", "in the folder that took the file's name");
     },
     [](Client&, Client& b, ScenarioServer&) {
       EXPECT_EQ(b.Read("FR/thing/inside.txt"), "in the folder that took the file's name");
     }},
    {"FolderReplacedByFile",
     [](Client& a, Client&, ScenarioServer&) { a.Write("RF/stuff/s.txt", "in a folder"); },
     [](Client& a, Client&, ScenarioServer&) {
       a.RemoveTree("RF/stuff");
       a.Write("RF/stuff", "a file that took the folder's name");
     },
     [](Client&, Client& b, ScenarioServer&) {
       EXPECT_EQ(b.Read("RF/stuff"), "a file that took the folder's name");
     }},
    // A file and a folder made under one name on two sides: both survive, one of them under a
    // numbered name.
    {"FileThenFolderMadeUnderOneName",
     [](Client& a, Client&, ScenarioServer&) { a.Write("NC/seen.txt", "seen by both"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Write("NC/same", "a file made by a");
       b.Write("NC/same/inside.txt", "in a folder made by b");
     },
     [](Client& a, Client&, ScenarioServer&) {
       EXPECT_EQ(a.Read("NC/same"), "a file made by a");
       EXPECT_EQ(a.Read("NC/same (1)/inside.txt"), "in a folder made by b");
     }},
    {"FolderThenFileMadeUnderOneName",
     [](Client& a, Client&, ScenarioServer&) { a.Write("CN/seen.txt", "seen by both"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Write("CN/same/inside.txt", "in a folder made by a");
       b.Write("CN/same", "a file made by b");
     },
     nullptr},
    // A folder the user deleted and made again under its old name, while its parent took a new
    // name: the new folder is another folder, and the old one's record must not stay at its path
    // (the server's edit below the old one would be fetched into a place that no longer holds it).
    {"FolderReplacedByNewFolderUnderRenamedParent",
     [](Client& a, Client&, ScenarioServer&) { a.Write("P/Q/f.txt", "old"); },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Upload("P/Q/f.txt", "edited on the server");
       a.Rename("P", "R");
       a.RemoveTree("R/Q");
       a.Write("R/Q/g.bin", "in the new folder");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       ExpectInFolderOrTwin(a, b, "R/Q", "f.txt", "edited on the server");
       ExpectInFolderOrTwin(a, b, "R/Q", "g.bin", "in the new folder");
     }},
    // The same without the server's edit, without the parent's rename, and with the server
    // deleting the old folder: the new folder's file survives each.
    {"FolderReplacedByNewFolderUnderRenamedParentNoEdit",
     [](Client& a, Client&, ScenarioServer&) { a.Write("P/Q/f.txt", "old"); },
     [](Client& a, Client&, ScenarioServer&) {
       a.Rename("P", "R");
       a.RemoveTree("R/Q");
       a.Write("R/Q/g.bin", "in the new folder");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       ExpectInFolderOrTwin(a, b, "R/Q", "g.bin", "in the new folder");
       EXPECT_FALSE(a.Exists("R/Q/f.txt"));
     }},
    {"FolderReplacedByNewFolderInPlace",
     [](Client& a, Client&, ScenarioServer&) { a.Write("P/Q/f.txt", "old"); },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Upload("P/Q/f.txt", "edited on the server");
       a.RemoveTree("P/Q");
       a.Write("P/Q/g.bin", "in the new folder");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       ExpectInFolderOrTwin(a, b, "P/Q", "f.txt", "edited on the server");
       ExpectInFolderOrTwin(a, b, "P/Q", "g.bin", "in the new folder");
     }},
    {"FolderReplacedByNewFolderUnderRenamedParentDeletedOnServer",
     [](Client& a, Client&, ScenarioServer&) { a.Write("P/Q/f.txt", "old"); },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Delete("P/Q");
       a.Rename("P", "R");
       a.RemoveTree("R/Q");
       a.Write("R/Q/g.bin", "in the new folder");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       ExpectInFolderOrTwin(a, b, "R/Q", "g.bin", "in the new folder");
     }},
    // Another folder moved into the place of a deleted one takes its name, not its record.
    {"FolderReplacedByFolderMovedIn",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("M/Q/f.txt", "old");
       a.Write("M/O/Q/h.txt", "in the folder moved in");
     },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Upload("M/Q/f.txt", "edited on the server");
       a.RemoveTree("M/Q");
       a.Rename("M/O/Q", "M/Q");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       ExpectInFolderOrTwin(a, b, "M/Q", "f.txt", "edited on the server");
       ExpectInFolderOrTwin(a, b, "M/Q", "h.txt", "in the folder moved in");
     }},
    // A file made under the name of a folder this client does not hold: it goes up under a
    // numbered name beside the folder.
    {"FileMadeUnderNameOfFolderNotHeld",
     [](Client& a, Client&, ScenarioServer&) { a.Write("NH/held/h.txt", "in a folder a drops"); },
     [](Client& a, Client&, ScenarioServer&) {
       a.Deselect("NH/held");
       a.Sync();
       a.Write("NH/held", "a file a made where the folder it dropped stands");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       EXPECT_EQ(a.Read("NH/held (1)"), "a file a made where the folder it dropped stands");
       EXPECT_EQ(b.Read("NH/held (1)"), "a file a made where the folder it dropped stands");
       EXPECT_EQ(b.Read("NH/held/h.txt"), "in a folder a drops");
     }},
    // The same, with the folder chosen again before the next pass: the file steps aside before
    // the folder is put back in its place, and that pass succeeds.
    {"FileMadeUnderNameOfFolderChosenAgain",
     [](Client& a, Client&, ScenarioServer&) { a.Write("NR/held/h.txt", "in a folder a drops"); },
     [](Client& a, Client&, ScenarioServer&) {
       a.Deselect("NR/held");
       a.Sync();
       a.Write("NR/held", "a file a made where the folder it dropped stands");
       a.Select("NR/held");
       a.Sync();
       a.Write("NR/later/l.txt", "for the pass that meets the fault");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       EXPECT_EQ(a.Read("NR/held (1)"), "a file a made where the folder it dropped stands");
       EXPECT_EQ(b.Read("NR/held (1)"), "a file a made where the folder it dropped stands");
       EXPECT_EQ(a.Read("NR/held/h.txt"), "in a folder a drops");
     }},
    // The same, with the folder renamed on the server while not held, and the file made under its
    // new name: the folder comes back under that name, so the file steps aside from it.
    {"FileMadeUnderNewNameOfFolderChosenAgain",
     [](Client& a, Client&, ScenarioServer&) { a.Write("NN/held/h.txt", "in a folder a drops"); },
     [](Client& a, Client&, ScenarioServer& server) {
       a.Deselect("NN/held");
       a.Sync();
       server.User().Rename("NN/held", "renamed");
       a.Write("NN/renamed", "a file a made under the folder's new name");
       a.Select("NN/held");
       a.Sync();
       a.Write("NN/later/l.txt", "for the pass that meets the fault");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       EXPECT_EQ(a.Read("NN/renamed (1)"), "a file a made under the folder's new name");
       EXPECT_EQ(b.Read("NN/renamed (1)"), "a file a made under the folder's new name");
       EXPECT_EQ(a.Read("NN/renamed/h.txt"), "in a folder a drops");
       EXPECT_FALSE(a.Exists("NN/held"));
     }},
    RenamedFromNameOfFolderChosenAgain("FileRenamedOnServerFromNameOfFolderChosenAgain", "NM", ""),
    RenamedFromNameOfFolderChosenAgain("FileEditedHereRenamedOnServerFromNameOfFolderChosenAgain",
                                       "NE", "a file a edits while the server renames it"),
};

class EmptyAndReplacedScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(EmptyAndReplacedScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(EmptyAndReplaced, EmptyAndReplacedScenarioTest,
                         testing::Combine(testing::ValuesIn(kEmptyAndReplaced), EveryFaultMode()),
                         CaseAndFaultName);

// a replaces the file FR/thing by a folder of that name, and the server refuses the file's delete
// for a pass: made in that pass, the folder would meet the file's name and take a numbered one
// on every side. It waits for the pass that deletes the file and keeps the user's name.
TEST(FileReplacedByFolderTest, AFolderWaitsForTheFileWhoseNameItTakes) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("FR/thing", "a file, then a folder");
  a.Sync();
  b.Sync();
  a.Remove("FR/thing");
  a.Write("FR/thing/inside.txt", "in the folder that took the file's name");

  server.FailWithStatus("/files/", "DELETE", 100, 500);
  a.TrySync();
  server.ClearFaults();
  a.Sync();
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  EXPECT_EQ(b.Read("FR/thing/inside.txt"), "in the folder that took the file's name");
  EXPECT_FALSE(a.Exists("FR/thing (1)"));
}

// b replaces its folder P with a symbolic link to a folder outside the workspace. Rule: the link
// is not followed (what it leads to stays as it is and never goes up), the server keeps P and
// the other client too; b reports the folder it cannot synchronise once, and later passes are
// quiet.
TEST(FolderReplacedByLinkTest, ReportedOnceWhileTheServerKeepsTheFolder) {
  namespace fs = std::filesystem;
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("P/p.txt", "in P, which b replaces by a link");
  a.Sync();
  b.Sync();
  ZEVTest::TempDir outside;
  std::ofstream(outside.Sub("o.txt")) << "outside the workspace";
  b.RemoveTree("P");
  fs::create_directory_symlink(outside.Sub(""), b.Abs("P"));
  a.Write("P/q.txt", "added on a after b made the link");
  a.Sync();

  b.TrySync();
  for (int pass = 0; pass < 2; ++pass) {
    const PassResult later = b.TrySync();
    EXPECT_TRUE(later.Succeeded()) << later;
    EXPECT_TRUE(later.TransferredNothing()) << later;
  }
  EXPECT_TRUE(fs::is_symlink(b.Abs("P")));
  EXPECT_EQ(ZEVTest::ReadFile(outside.Sub("o.txt")), "outside the workspace");
  EXPECT_FALSE(fs::exists(outside.Sub("p.txt"))) << "a download went through the link";
  EXPECT_FALSE(fs::exists(outside.Sub("q.txt"))) << "a download went through the link";
  EXPECT_EQ(server.User().Read("P/p.txt"), "in P, which b replaces by a link");
  EXPECT_FALSE(server.User().Find("P/o.txt"));
  EXPECT_FALSE(server.User().Find("o.txt"));
  a.Sync();
  EXPECT_EQ(a.Read("P/p.txt"), "in P, which b replaces by a link");
}

}  // namespace
