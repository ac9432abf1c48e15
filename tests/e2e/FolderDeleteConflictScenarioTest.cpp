// ctest-label: e2e
// A folder deleted on one side while the other adds a file in it: the added file survives.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ScenarioRunner.h"
#include "support/WaitFor.h"

namespace {

using namespace ZEVE2E;

const char kAddedInMovedFolder[] = "added by a in the moved folder must survive";

// a moves a folder into another and adds a file deep in it while the server deletes it (and puts
// a file in its old place where fileInItsPlace is set): the folder is made again on the server
// where a has it now, never in its old place, and the added file survives there.
TwoClientCase MovedHereAndDeletedOnServer(const char* name, bool fileInItsPlace) {
  return {name,
          [](Client& a, Client&, ScenarioServer&) {
            a.Write("P/D/sub/old.txt", "seen by both, deleted by the server");
            a.Write("Q/q.txt", "in the folder D moves into");
          },
          [fileInItsPlace](Client& a, Client&, ScenarioServer& server) {
            server.User().Delete("P/D");
            if (fileInItsPlace) {
              server.User().Upload("P/D", "a file in place of the folder");
            }
            a.Rename("P/D", "Q/D");
            a.Write("Q/D/sub/new.txt", kAddedInMovedFolder);
          },
          [fileInItsPlace](Client& a, Client& b, ScenarioServer&) {
            for (Client* client : {&a, &b}) {
              EXPECT_EQ(client->Read("Q/D/sub/new.txt"), kAddedInMovedFolder);
              EXPECT_EQ(client->Exists("P/D"), fileInItsPlace);
            }
          }};
}

// a moves M out of X/N to the top and D out of M/P (and replaces M/P by a file where
// parentReplaced is set) while b replaces D, still at its old place, by a file. D is walked
// once under each place of the moved M; it stays one folder, deleted once on the server, and
// b's file survives where b put it (beside a's file when P is a file now).
TwoClientCase FolderMovedOutOfAMovedFolderWhileReplacedThere(const char* name,
                                                             bool parentReplaced) {
  return {name,
          [](Client& a, Client&, ScenarioServer&) {
            a.Write("X/N/M/P/D/f.txt", "seen by both, deleted by b");
            a.Write("X/N/M/P/p.txt", "in P");
          },
          [parentReplaced](Client& a, Client& b, ScenarioServer&) {
            b.RemoveTree("X/N/M/P/D");
            b.Write("X/N/M/P/D", "b's file in place of D");
            a.Rename("X/N/M", "M");
            a.Rename("M/P/D", "M/D");
            if (parentReplaced) {
              a.RemoveTree("M/P");
              a.Write("M/P", "a's file in place of P");
            }
          },
          [parentReplaced](Client& a, Client& b, ScenarioServer&) {
            for (Client* client : {&a, &b}) {
              EXPECT_FALSE(client->Exists("M/D"));
              EXPECT_FALSE(client->Exists("X/N/M"));
              if (parentReplaced) {
                EXPECT_EQ(client->Read("M/P"), "a's file in place of P");
                EXPECT_EQ(client->Read("M/P (1)/D"), "b's file in place of D");
              } else {
                EXPECT_EQ(client->Read("M/P/D"), "b's file in place of D");
                EXPECT_EQ(client->Read("M/P/p.txt"), "in P");
              }
            }
          }};
}

const char kMovedOutOfDeleted[] = "moved by a out of the folder deleted elsewhere";
const char kMovedOutOfDeletedSub[] = "moved by a out of a subfolder of the deleted folder";

// a moves P/f.txt to `to` while `deleteP` deletes P on the other side: the moved file survives
// at `to` and P is gone everywhere.
TwoClientCase MovedOutOfAFolderDeletedElsewhere(
    const char* name, std::string to, std::function<void(Client& b, ScenarioServer&)> deleteP) {
  return {name,
          [](Client& a, Client&, ScenarioServer&) {
            a.Write("P/f.txt", kMovedOutOfDeleted);
            a.Write("P/p.txt", "in P, deleted with it");
            a.Write("Q/q.txt", "in Q");
          },
          [to, deleteP](Client& a, Client& b, ScenarioServer& server) {
            deleteP(b, server);
            a.Rename("P/f.txt", to);
          },
          [to](Client& a, Client& b, ScenarioServer& server) {
            for (Client* client : {&a, &b}) {
              EXPECT_EQ(client->Read(to), kMovedOutOfDeleted);
              EXPECT_FALSE(client->Exists("P"));
            }
            EXPECT_EQ(server.User().Read(to), kMovedOutOfDeleted);
          }};
}

// Every path of a tree whose file holds `bytes`.
std::vector<std::string> PathsHolding(const WorkspaceTree& tree, const std::string& bytes) {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : tree) {
    if (!entry.folder && entry.md5 == Md5Hex(bytes)) {
      paths.push_back(path);
    }
  }
  return paths;
}

const char kUnchanged[] = "seen by both, unchanged, deleted by the server";
const char kUnchangedBelow[] = "seen by both in a subfolder, deleted by the server";
const char kBeforeEdit[] = "seen by both, then edited by a";
const char kEdited[] = "edited by a in the folder the server deleted";

// The server deletes a folder while `add` adds to a's copy (and b's, where the row says so): the
// folder comes back holding only what was added or edited, each once; what nobody changed
// follows the server's delete, never comes back and is never carried twice.
TwoClientCase AddedToAServerDeletedFolder(const char* name,
                                          std::function<void(Client& a, Client& b)> add,
                                          std::vector<std::string> added) {
  return {name,
          [](Client& a, Client&, ScenarioServer&) {
            a.Write("FD/keep.txt", kUnchanged);
            a.Write("FD/old/o.txt", kUnchangedBelow);
            a.Write("FD/edit.txt", kBeforeEdit);
          },
          [add](Client& a, Client& b, ScenarioServer& server) {
            server.User().Delete("FD");
            add(a, b);
          },
          [added](Client& a, Client& b, ScenarioServer& server) {
            for (const WorkspaceTree& tree : {a.Tree(), b.Tree(), server.Tree()}) {
              SCOPED_TRACE(Describe(tree));
              for (const char* gone : {kUnchanged, kUnchangedBelow, kBeforeEdit}) {
                EXPECT_EQ(PathsHolding(tree, gone), std::vector<std::string>()) << gone;
              }
              for (const std::string& bytes : added) {
                EXPECT_EQ(PathsHolding(tree, bytes).size(), 1u) << bytes;
              }
            }
          }};
}

const TwoClientCase kFolderDeleteConflicts[] = {
    // A folder deleted on one side while the other adds a file in it: the added file survives
    // (with the folder it needs); what the deleting side saw goes.
    {"FolderDeletedThenFileAddedElsewhere",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("FD/old.txt", "seen by both, deleted by a");
       a.Write("FD/sub/older.txt", "also seen by both");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       a.RemoveTree("FD");
       b.Write("FD/new.txt", "added by b must survive");
       b.Write("FD/sub/newer.txt", "added deeper by b must survive");
     },
     nullptr},
    {"FileAddedThenFolderDeletedElsewhere",
     [](Client& a, Client&, ScenarioServer&) { a.Write("FD/old.txt", "seen by both"); },
     [](Client& a, Client& b, ScenarioServer&) {
       a.Write("FD/new.txt", "added by a must survive");
       b.RemoveTree("FD");
     },
     nullptr},
    {"FolderDeletedOnServerFileAddedOnClient",
     [](Client& a, Client&, ScenarioServer&) { a.Write("FD/old.txt", "seen by both"); },
     [](Client& a, Client&, ScenarioServer& server) {
       server.User().Delete("FD");
       a.Write("FD/new.txt", "added by a must survive");
     },
     nullptr},
    // The folder comes back for what was added in it, in the folder half of the pass (a folder
    // made inside) or in the file half (files alone, the control row).
    AddedToAServerDeletedFolder(
        "ServerDeletedFolderHoldsANewFolder",
        [](Client& a, Client&) { a.Write("FD/Sub/new.txt", "new in a new folder on a"); },
        {"new in a new folder on a"}),
    AddedToAServerDeletedFolder("ServerDeletedFolderHoldsANewEmptyFolder",
                                [](Client& a, Client&) { a.MakeFolder("FD/Empty"); }, {}),
    AddedToAServerDeletedFolder(
        "ServerDeletedFolderHoldsANewFolderAndAnEdit",
        [](Client& a, Client&) {
          a.Write("FD/Sub/new.txt", "new in a new folder on a");
          a.Write("FD/edit.txt", kEdited);
        },
        {"new in a new folder on a", kEdited}),
    AddedToAServerDeletedFolder(
        "ServerDeletedFolderHoldsAnEdit",
        [](Client& a, Client&) { a.Write("FD/edit.txt", kEdited); }, {kEdited}),
    // Both clients add a folder and b makes the folder anew first: a's comes back beside it.
    AddedToAServerDeletedFolder(
        "ServerDeletedFolderHoldsNewFoldersOnBothClients",
        [](Client& a, Client& b) {
          a.Write("FD/SubA/x.txt", "new in a new folder on a");
          b.Write("FD/SubB/y.txt", "new in a new folder on b");
          b.Sync();
        },
        {"new in a new folder on a", "new in a new folder on b"}),
    MovedHereAndDeletedOnServer("FolderMovedLocallyAndDeletedOnServer", false),
    MovedHereAndDeletedOnServer("FolderMovedLocallyAndReplacedByAFileOnServer", true),
    FolderMovedOutOfAMovedFolderWhileReplacedThere("FolderMovedOutOfAMovedFolderWhileReplacedThere",
                                                   false),
    FolderMovedOutOfAMovedFolderWhileReplacedThere(
        "FolderMovedOutOfAMovedFolderAndItsParentReplacedWhileReplacedThere", true),
    // a deletes a folder while the server moves a file and a folder into it: what was moved in
    // survives, and the folder comes back on a to hold it (a pass that fails part-way may bring
    // back a's deleted file too: nothing is lost either way).
    {"ServerMovesIntoAFolderDeletedLocally",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("P/f.txt", "moved into Q by the server");
       a.Write("Sub/s.txt", "in a folder moved into Q by the server");
       a.Write("Q/q.txt", "in Q, deleted by a");
     },
     [](Client& a, Client&, ScenarioServer& server) {
       a.RemoveTree("Q");
       server.User().Move("P/f.txt", "Q");
       server.User().Move("Sub", "Q");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("Q/f.txt"), "moved into Q by the server");
         EXPECT_EQ(client->Read("Q/Sub/s.txt"), "in a folder moved into Q by the server");
         EXPECT_FALSE(client->Exists("P/f.txt"));
       }
     }},
    // The same with a file alone, moved by the other client.
    {"OtherClientMovesAFileIntoAFolderDeletedLocally",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("P/f.txt", "moved into Q by b");
       a.Write("Q/q.txt", "in Q, deleted by a");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       b.Rename("P/f.txt", "Q/f.txt");
       b.Sync();
       a.RemoveTree("Q");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("Q/f.txt"), "moved into Q by b");
       }
     }},
    // b deletes a file, and puts a file in place of a folder that the server has meanwhile
    // moved the deleted file into. The folder goes first, ahead of the file taking its name,
    // and takes the moved file with it on the server: the file's own delete then finds it done.
    {"FolderReplacedAfterTheServerMovedADeletedFileIntoIt",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("Src/f.txt", "deleted by b, moved into Dst by the server");
       a.Write("Dst/t.txt", "in the folder b deletes");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       a.Write("Src/added.txt", "added by a meanwhile");
       b.Remove("Src/f.txt");
       b.RemoveTree("Dst");
       b.Write("Dst", "a file in place of the folder");
       server.User().Move("Src/f.txt", "Dst");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("Dst"), "a file in place of the folder");
         EXPECT_FALSE(client->Exists("Src/f.txt"));
       }
     }},
    // The server deletes a file and puts a file in place of a folder while b moves that file into
    // that folder: the folder's delete on b takes the moved file with it, and the file's own
    // delete then finds it done.
    {"FileMovedIntoAFolderThatTheServerDeletesWithTheFile",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("f.txt", "deleted on the server, moved by b");
       a.Write("D/d.txt", "in the folder the server deletes");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       server.User().Delete("f.txt");
       server.User().Upload("f.txt", "a new file of that name on the server");
       server.User().Delete("D");
       server.User().Upload("D", "a file in place of the folder");
       b.Rename("f.txt", "D/f.txt");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client&, Client& b, ScenarioServer& server) {
       EXPECT_EQ(b.Read("D"), "a file in place of the folder");
       EXPECT_FALSE(server.User().Find("D/f.txt"));
     }},
    // a moves a file out of a folder that the other side deletes: the file is no longer in that
    // folder, so the delete does not reach it; it stays where a put it, on every side.
    MovedOutOfAFolderDeletedElsewhere("FileMovedOutOfAFolderTheServerDeletes", "Q/f.txt",
                                      [](Client&, ScenarioServer& server) {
                                        server.User().Delete("P");
                                      }),
    MovedOutOfAFolderDeletedElsewhere("FileMovedToTheTopOutOfAFolderTheOtherClientDeletes",
                                      "f.txt", [](Client& b, ScenarioServer&) {
                                        b.RemoveTree("P");
                                        b.Sync();
                                      }),
    // a moves files out of a folder and out of its subfolder and deletes the folder, while b adds
    // a file in each: both folders come back for b's files, and a pass cut short after making
    // them again keeps the moved files paired, so they end up only where a put them.
    {"FilesMovedOutOfADeletedFolderThatComesBack",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("D/f.txt", kMovedOutOfDeleted);
       a.Write("D/Sub/g.txt", kMovedOutOfDeletedSub);
       a.Write("Keep/k.txt", "in the folder the files move into");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       b.Write("D/b.txt", "added by b in the folder a deletes");
       b.Write("D/Sub/b.txt", "added by b in the subfolder a deletes");
       b.Sync();
       a.Rename("D/f.txt", "Keep/f.txt");
       a.Rename("D/Sub/g.txt", "Keep/g.txt");
       a.RemoveTree("D");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       for (const WorkspaceTree& tree : {a.Tree(), b.Tree(), server.Tree()}) {
         SCOPED_TRACE(Describe(tree));
         EXPECT_EQ(PathsHolding(tree, kMovedOutOfDeleted), std::vector<std::string>{"Keep/f.txt"});
         EXPECT_EQ(PathsHolding(tree, kMovedOutOfDeletedSub),
                   std::vector<std::string>{"Keep/g.txt"});
       }
       EXPECT_EQ(a.Read("D/Sub/b.txt"), "added by b in the subfolder a deletes");
     }},
    // b moves a folder and then deletes the whole tree around it, while the server made the
    // same move and added a file in the moved folder: the added file survives with its folders.
    {"TreeDeletedAfterTheSameMoveOnBothSidesWhileTheServerAddsInIt",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("D/x/old.txt", "seen by both, deleted by b");
       a.Write("D/E/e.txt", "also deleted by b");
     },
     [](Client&, Client& b, ScenarioServer& server) {
       b.Rename("D/x", "D/E/x");
       server.User().Move("D/x", "D/E");
       server.User().Upload("D/E/x/new.txt", "added by the server must survive");
       b.RemoveTree("D");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       for (Client* client : {&a, &b}) {
         EXPECT_EQ(client->Read("D/E/x/new.txt"), "added by the server must survive");
       }
     }},
};

class FolderDeleteConflictScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(FolderDeleteConflictScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(FolderDeleteConflicts, FolderDeleteConflictScenarioTest,
                         testing::Combine(testing::ValuesIn(kFolderDeleteConflicts),
                                          EveryFaultMode()),
                         CaseAndFaultName);

// The server deletes a folder and makes a new one of that name holding a subfolder of the old
// one's name, while a adds a file in the old subfolder. a's pass puts its folder aside under a
// free name and makes the new one where it was: the old subfolder keeps its identity apart from
// the new one, so a's file is uploaded from where it now is, in that same pass, and what nobody
// changed follows the server's delete.
TEST(FolderRemadeOnServerTest, FileAddedInTheOldSubfolderUploadsFromWhereItWasPutAside) {
  const std::string kOld = "seen by both, deleted by the server";
  const std::string kTheirs = "new on the server in a new P/S";
  const std::string kAdded = "added by a in the folder the server deleted";
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  a.Write("P/S/old.txt", kOld);
  a.Sync();
  b.Sync();
  server.User().Delete("P");
  server.User().Upload("P/S/theirs.txt", kTheirs);
  a.Write("P/S/new.txt", kAdded);
  const PassResult pass = a.TrySync();
  EXPECT_TRUE(pass.Succeeded()) << pass.err;
  a.Sync();
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
  for (const WorkspaceTree& tree : {a.Tree(), b.Tree(), server.Tree()}) {
    SCOPED_TRACE(Describe(tree));
    EXPECT_EQ(PathsHolding(tree, kOld), std::vector<std::string>());
    EXPECT_EQ(PathsHolding(tree, kTheirs).size(), 1u);
    EXPECT_EQ(PathsHolding(tree, kAdded), std::vector<std::string>{"P (1)/S/new.txt"});
  }
}

// The server moves a folder out of one that it then deletes, while a adds a folder in the
// deleted one. a's pass makes the deleted one anew and moves the other out after it: the moved
// folder keeps the pairs of its files, so a file of it that b renames before a passes again is
// renamed on a too, never uploaded again under its old name beside the renamed one.
TEST(FolderRemadeOnServerTest, FolderMovedOutOfItKeepsItsFilesPaired) {
  const std::string kRenamed = "renamed by b once the folder is out";
  const std::string kKept = "in the folder the server moves out";
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  a.Write("P/Sub/old name.txt", kRenamed);
  a.Write("P/Sub/keep.txt", kKept);
  a.Sync();
  b.Sync();
  server.User().Move("P/Sub", "");
  server.User().Delete("P");
  a.Write("P/New/n.txt", "added by a in the folder the server deleted");
  const PassResult pass = a.TrySync();
  EXPECT_TRUE(pass.Succeeded()) << pass.err;
  b.Sync();
  b.Rename("Sub/old name.txt", "Sub/new name.txt");
  b.Sync();
  a.Sync();
  b.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
  for (const WorkspaceTree& tree : {a.Tree(), b.Tree(), server.Tree()}) {
    SCOPED_TRACE(Describe(tree));
    EXPECT_EQ(PathsHolding(tree, kRenamed), std::vector<std::string>{"Sub/new name.txt"});
    EXPECT_EQ(PathsHolding(tree, kKept), std::vector<std::string>{"Sub/keep.txt"});
  }
}

// The server deletes a folder (and puts a file in its place, where the row says so) while a adds
// a file in it. a's pass makes the folder anew on the server and is killed in its file half, at
// the upload of a file new at the top, before it reaches the folder's files: the next pass still
// knows what the deleted folder held, so what nobody changed follows the server's delete instead
// of going up again as new (a second client doing the same would carry it twice).
struct KilledRemake {
  const char* name;
  bool fileInItsPlace;
};
void PrintTo(const KilledRemake& row, std::ostream* out) { *out << row.name; }

class KilledRemakeTest : public testing::TestWithParam<KilledRemake> {};

TEST_P(KilledRemakeTest, WhatNobodyChangedFollowsTheServerDelete) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  a.Write("FD/keep.txt", kUnchanged);
  a.Sync();
  b.Sync();
  server.User().Delete("FD");
  if (GetParam().fileInItsPlace) {
    server.User().Upload("FD", "a file in place of the folder");
  }
  const std::string kAdded = "added by a in the folder the server deleted";
  a.Write("FD/added.txt", kAdded);
  a.Write("top.txt", "new at the top, its upload held");
  server.Delay("/xmlupload", "POST", 1, 60000);
  a.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() > 0 || !a.Running(); },
                               std::chrono::minutes(2)));
  ASSERT_TRUE(a.Running()) << "the pass ended before the held request";
  a.Kill();
  server.ClearFaults();
  ASSERT_TRUE(server.User().Find(GetParam().fileInItsPlace ? "FD (1)" : "FD"))
      << "the killed pass did not make the folder anew";
  a.Sync();
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
  for (const WorkspaceTree& tree : {a.Tree(), b.Tree(), server.Tree()}) {
    SCOPED_TRACE(Describe(tree));
    EXPECT_EQ(PathsHolding(tree, kUnchanged), std::vector<std::string>());
    EXPECT_EQ(PathsHolding(tree, kAdded).size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KilledRemakeTest,
    testing::Values(KilledRemake{"Deleted", false}, KilledRemake{"ReplacedByAFile", true}),
    [](const auto& info) { return std::string(info.param.name); });

// b's user edits a file of a folder that a has deleted while b's pass that learns of the delete
// runs: the server holds one request of that pass and the edit lands meanwhile. Whenever it
// lands, the edit survives on every side (the folder comes back with it).
struct EditMoment {
  const char* name;
  const char* requestPath;  // the held request: the first one below this path; a download of
                            // b's pass runs after its scan and before its folder deletes
  const char* method;       // empty: any
};
void PrintTo(const EditMoment& moment, std::ostream* out) { *out << moment.name; }

class EditDuringFolderDeleteTest : public testing::TestWithParam<EditMoment> {};

TEST_P(EditDuringFolderDeleteTest, TheEditSurvives) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  a.Write("FD/f.txt", "seen by both, then deleted by a with its folder");
  a.Write("FD/g.txt", "seen by both");
  a.Sync();
  b.Sync();
  a.RemoveTree("FD");
  a.Write("late.txt", "new on a, downloaded by b before it deletes FD");
  a.Sync();

  server.Delay(GetParam().requestPath, GetParam().method, 1, 3000);
  b.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() > 0 || !b.Running(); },
                               std::chrono::minutes(2)));
  b.Write("FD/f.txt", "edited on b while its pass carries out the delete");
  b.FinishSync();
  b.Sync();
  a.Sync();
  b.Sync();
  ExpectConverged(a, b, server);
  EXPECT_EQ(b.Read("FD/f.txt"), "edited on b while its pass carries out the delete");
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
}

INSTANTIATE_TEST_SUITE_P(Moments, EditDuringFolderDeleteTest,
                         testing::Values(EditMoment{"BeforeTheScan", "/a2/workspace/changes", ""},
                                         EditMoment{"AfterTheScan", "/files/", "GET"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

