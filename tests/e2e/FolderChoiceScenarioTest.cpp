// ctest-label: e2e
// Which folders a client holds: selective sync, a folder shared read-only with the account, and
// a workspace root that vanishes under the agent, a deselected folder that stays for a while.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "ScenarioRunner.h"
#include "support/WaitFor.h"

namespace {

using namespace ZEVE2E;
namespace fs = std::filesystem;

// The check of a row whose folder b deselected: b holds it no more, and once b selects it
// again, it holds what it kept at `path` and every side agrees.
TwoClientCase::Step SelectedAgainOnB(std::string folder, std::string path, std::string bytes) {
  return [=](Client& a, Client& b, ScenarioServer& server) {
    EXPECT_FALSE(b.Exists(folder));
    b.Select(folder);
    b.Sync();
    a.Sync();
    ExpectConverged(a, b, server);
    EXPECT_EQ(b.Read(path), bytes);
    ExpectQuiet(b, server);
  };
}

const TwoClientCase kFolderChoices[] = {
    // A deselected folder leaves the disk of that client only; the server and the other client
    // keep it, and selecting it again brings it back with what was added meanwhile.
    {"DeselectAndReselect",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("Sel/s.txt", "in a folder b deselects");
       a.Write("Sel/deep/d.txt", "deeper in it");
       a.Write("Other/o.txt", "in a folder that stays");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       b.Deselect("Sel");
       a.Write("Sel/added-while-away.txt", "added while b does not hold Sel");
       a.Write("Other/o2.txt", "still reaches b");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(b.Exists("Sel"));
       EXPECT_TRUE(server.User().Find("Sel/s.txt"));
       b.Select("Sel");
       b.Sync();
       ExpectConverged(a, b, server);
       EXPECT_EQ(b.Read("Sel/added-while-away.txt"), "added while b does not hold Sel");
       ExpectQuiet(b, server);
     }},
    // a deletes a file of D and, before its next pass, deselects D: a file whose folder stops
    // being synchronised is only forgotten, so the server and b keep it, and a gets it back when
    // it chooses D again.
    {"FileDeletedJustBeforeItsFolderIsDeselected",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("D/d.txt", "in D, deleted on a just before a deselects D");
       a.Write("D/k.txt", "in D, left alone");
     },
     [](Client& a, Client&, ScenarioServer&) {
       a.Remove("D/d.txt");
       a.Deselect("D");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(a.Exists("D"));
       EXPECT_TRUE(server.User().Find("D/d.txt"));
       EXPECT_EQ(b.Read("D/d.txt"), "in D, deleted on a just before a deselects D");
       a.Select("D");
       a.Sync();
       b.Sync();
       ExpectConverged(a, b, server);
       EXPECT_EQ(a.Read("D/d.txt"), "in D, deleted on a just before a deselects D");
       ExpectQuiet(a, server);
     }},
    // a deletes a subfolder of D and, before its next pass, deselects D: a folder that leaves the
    // disk with one that stops being synchronised is only forgotten, as a file there is, so the
    // server and b keep it with all it holds, and a gets it back when it chooses D again.
    {"SubfolderDeletedJustBeforeItsFolderIsDeselected",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("D/Sub/s.txt", "in D/Sub, deleted on a just before a deselects D");
       a.Write("D/Sub/Deeper/t.txt", "deeper in D/Sub");
       a.Write("D/k.txt", "in D, left alone");
     },
     [](Client& a, Client&, ScenarioServer&) {
       a.RemoveTree("D/Sub");
       a.Deselect("D");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(a.Exists("D"));
       EXPECT_EQ(server.User().Read("D/Sub/s.txt"),
                 "in D/Sub, deleted on a just before a deselects D");
       EXPECT_EQ(server.User().Read("D/Sub/Deeper/t.txt"), "deeper in D/Sub");
       EXPECT_EQ(b.Read("D/Sub/s.txt"), "in D/Sub, deleted on a just before a deselects D");
       EXPECT_EQ(b.Read("D/Sub/Deeper/t.txt"), "deeper in D/Sub");
       a.Select("D");
       a.Sync();
       b.Sync();
       ExpectConverged(a, b, server);
       EXPECT_EQ(a.Read("D/Sub/s.txt"), "in D/Sub, deleted on a just before a deselects D");
       EXPECT_EQ(a.Read("D/Sub/Deeper/t.txt"), "deeper in D/Sub");
       ExpectQuiet(a, server);
     }},
    // Folders the server gains inside a deselected folder after b's last pass reach b with the
    // rest when b selects it again, at any depth.
    {"FoldersAddedOnTheServerWhileSelectingAgain",
     [](Client& a, Client&, ScenarioServer&) { a.Write("Sel/deep/d.txt", "in a folder b deselects"); },
     [](Client&, Client& b, ScenarioServer& server) {
       b.Deselect("Sel");
       b.Sync();
       server.User().Upload("Sel/n.txt", "new on the server");
       server.User().Upload("Sel/New/n.txt", "in a folder new on the server");
       server.User().Upload("Sel/deep/New/m.txt", "deeper in a folder new on the server");
       b.Select("Sel");
     },
     [](Client&, Client& b, ScenarioServer&) {
       EXPECT_EQ(b.Read("Sel/n.txt"), "new on the server");
       EXPECT_EQ(b.Read("Sel/New/n.txt"), "in a folder new on the server");
       EXPECT_EQ(b.Read("Sel/deep/New/m.txt"), "deeper in a folder new on the server");
     }},
    // Folders the server adds to a deselected folder after b's last pass first reach b in the
    // pass that selects it again: they arrive as chosen as their parent, with their files.
    {"FolderAddedOnTheServerJustBeforeReselect",
     [](Client& a, Client&, ScenarioServer&) { a.Write("Sel/s.txt", "in a folder b deselects"); },
     [](Client& a, Client& b, ScenarioServer&) {
       b.Deselect("Sel");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(b.Exists("Sel"));
       server.User().Upload("Sel/New/deep/n.txt", "added on the server while b does not hold Sel");
       b.Select("Sel");
       b.Sync();
       a.Sync();
       ExpectConverged(a, b, server);
       EXPECT_EQ(b.Read("Sel/New/deep/n.txt"), "added on the server while b does not hold Sel");
       ExpectQuiet(b, server);
     }},
    // b deselects a subfolder, then its parent, and chooses the subfolder again while the parent
    // is still deselected; the server deletes a file of the subfolder meanwhile. Rule: as the
    // folder tree does, the parent comes back with it, and no pass fails over the delete.
    {"SubfolderChosenAgainBelowADeselectedParent",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("D/d.txt", "in the parent b deselects");
       a.Write("D/x/f.txt", "in the subfolder b chooses again");
       a.Write("D/x/g.txt", "deleted on the server while b does not hold it");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       b.Deselect("D/x");
       b.Deselect("D");
       b.Sync();
       EXPECT_FALSE(b.Exists("D"));
       server.User().Delete("D/x/g.txt");
       b.Select("D/x");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client&, Client& b, ScenarioServer&) {
       EXPECT_EQ(b.Read("D/x/f.txt"), "in the subfolder b chooses again");
       EXPECT_EQ(b.Read("D/d.txt"), "in the parent b deselects");
       EXPECT_FALSE(b.Exists("D/x/g.txt"));
     }},
    // While b does not hold Sel, the server swaps two folders between the siblings P and x, so
    // that whichever sibling b meets first when it selects Sel again, a folder is made back
    // under the other before that one is: each sibling must still come back as itself, not as
    // a second folder "x (1)" or "P (1)".
    {"FoldersSwappedBetweenSiblingsWhileDeselected",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("Sel/P/p.txt", "stays in P");
       a.Write("Sel/P/ToX/t.txt", "moved from P to x by the server");
       a.Write("Sel/x/x.txt", "stays in x");
       a.Write("Sel/x/ToP/t.txt", "moved from x to P by the server");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       b.Deselect("Sel");
       b.Sync();
       server.User().Move("Sel/x/ToP", "Sel/P");
       server.User().Move("Sel/P/ToX", "Sel/x");
       b.Select("Sel");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client&, Client& b, ScenarioServer& server) {
       EXPECT_EQ(b.Read("Sel/P/p.txt"), "stays in P");
       EXPECT_EQ(b.Read("Sel/x/x.txt"), "stays in x");
       EXPECT_EQ(b.Read("Sel/P/ToP/t.txt"), "moved from x to P by the server");
       EXPECT_EQ(b.Read("Sel/x/ToX/t.txt"), "moved from P to x by the server");
       for (const char* twin : {"Sel/P (1)", "Sel/x (1)"}) {
         EXPECT_FALSE(b.Exists(twin)) << twin;
         EXPECT_FALSE(server.User().Find(twin)) << twin;
       }
     }},
    // While b does not hold R, the server renames it to M and moves it into P, and b's user makes
    // a folder of that new name where R stood. Rule: when b selects R again it comes back at its
    // new place, and b's own folder M stays where the user made it, with what it holds.
    {"SelectedAgainAfterAServerMoveOntoANameTakenAtItsOldPlace",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("R/r.txt", "in a folder b deselects");
       a.Write("P/p.txt", "in the folder the server moves R into");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       b.Deselect("R");
       b.Sync();
       server.User().Rename("R", "M");
       server.User().Move("M", "P");
       b.Write("M/own.txt", "b's own folder of the name the server gave R");
       b.Select("R");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client&, Client& b, ScenarioServer& server) {
       EXPECT_EQ(b.Read("P/M/r.txt"), "in a folder b deselects");
       EXPECT_EQ(b.Read("M/own.txt"), "b's own folder of the name the server gave R");
       EXPECT_FALSE(b.Exists("P/M/own.txt"));
       EXPECT_EQ(server.User().Read("M/own.txt"), "b's own folder of the name the server gave R");
     }},
    // b selects R again and, before b's next pass brings it back, b's user makes a folder of
    // that name in its place. Rule: R comes back whole at its place; b's own folder yields the
    // name, as a new folder does to one the server holds, and keeps what it holds.
    {"SelectedAgainWhileTheUserMakesAFolderInItsPlace",
     [](Client& a, Client&, ScenarioServer&) { a.Write("P/R/r.txt", "in a folder b deselects"); },
     [](Client& a, Client& b, ScenarioServer&) {
       b.Deselect("P/R");
       b.Sync();
       b.Select("P/R");
       b.Write("P/R/own.txt", "b's own folder where R stood");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client&, Client& b, ScenarioServer& server) {
       EXPECT_EQ(b.Read("P/R/r.txt"), "in a folder b deselects");
       EXPECT_FALSE(b.Exists("P/R/own.txt"));
       EXPECT_EQ(b.Read("P/R (1)/own.txt"), "b's own folder where R stood");
       EXPECT_EQ(server.User().Read("P/R (1)/own.txt"), "b's own folder where R stood");
     }},
    // The same, with the server renaming the folder that holds both before b's pass, and the
    // user's folder empty.
    {"SelectedAgainWhileTheUserMakesAFolderInItsPlaceAndTheServerRenamesTheirParent",
     [](Client& a, Client&, ScenarioServer&) { a.Write("P/R/r.txt", "in a folder b deselects"); },
     [](Client& a, Client& b, ScenarioServer& server) {
       b.Deselect("P/R");
       b.Sync();
       server.User().Rename("P", "Q");
       b.Select("P/R");
       b.MakeFolder("P/R");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client&, Client& b, ScenarioServer& server) {
       EXPECT_EQ(b.Read("Q/R/r.txt"), "in a folder b deselects");
       EXPECT_TRUE(b.Exists("Q/R (1)"));
       EXPECT_TRUE(server.User().Find("Q/R (1)"));
     }},
    // The server renames a folder b deselected and selects again, and b's user moves a folder of
    // that new name into the same parent. Rule: the folder comes back under the server's name;
    // the moved one yields the name, as a folder new there does, and keeps what it holds.
    {"SelectedAgainUnderTheNameOfAFolderTheUserMovesThere",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("B/r.txt", "in a folder b deselects");
       a.Write("P/p.txt", "beside the folder b's user moves");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       // Made after B reached b, so that b lists B first and meets it first in the pass.
       b.Write("P/N/c.txt", "in the folder b's user moves");
       b.Deselect("B");
       b.Sync();
       b.Select("B");
       server.User().Rename("B", "N");
       b.Rename("P/N", "N");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client&, Client& b, ScenarioServer& server) {
       EXPECT_EQ(b.Read("N/r.txt"), "in a folder b deselects");
       EXPECT_EQ(b.Read("N (1)/c.txt"), "in the folder b's user moves");
       EXPECT_EQ(server.User().Read("N (1)/c.txt"), "in the folder b's user moves");
     }},
    // b selects R again and, before b's next pass brings it back, b's user renames to R a folder
    // the server deleted and makes a folder in it, which keeps it. Rule: R comes back whole at
    // its place; the renamed folder goes up anew, yields the name and keeps what it holds.
    {"SelectedAgainWhereTheUserRenamesAFolderTheServerDeleted",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("R/r.txt", "in a folder b deselects");
       a.Write("C/c.txt", "in a folder the server deletes");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       b.Deselect("R");
       b.Sync();
       b.Select("R");
       server.User().Delete("C");
       b.Rename("C", "R");
       b.Write("R/N/n.txt", "in a folder b's user makes in the renamed one");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client&, Client& b, ScenarioServer& server) {
       EXPECT_EQ(b.Read("R/r.txt"), "in a folder b deselects");
       EXPECT_EQ(b.Read("R (1)/N/n.txt"), "in a folder b's user makes in the renamed one");
       EXPECT_EQ(server.User().Read("R (1)/N/n.txt"),
                 "in a folder b's user makes in the renamed one");
     }},
    // The user deletes a folder that holds a folder deselected on this client: the delete takes
    // what the disk showed and nothing of the deselected folder, whose content this client never
    // held; the deleted folder comes back empty to hold it.
    {"ParentOfADeselectedFolderDeleted",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("P/p.txt", "seen and deleted by a");
       a.Write("P/Mid/m.txt", "seen and deleted by a too");
       a.Write("P/Mid/Sub/s.txt", "in a folder a deselects");
       a.Write("P/Mid/Sub/deep/d.txt", "deeper in it");
     },
     [](Client& a, Client&, ScenarioServer&) {
       a.Deselect("P/Mid/Sub");
       a.Sync();
       a.RemoveTree("P");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_TRUE(server.User().Find("P/Mid/Sub/deep/d.txt"));
       EXPECT_FALSE(server.User().Find("P/p.txt"));
       EXPECT_FALSE(server.User().Find("P/Mid/m.txt"));
       a.Select("P/Mid/Sub");
       a.Sync();
       b.Sync();
       ExpectConverged(a, b, server);
       EXPECT_EQ(a.Read("P/Mid/Sub/s.txt"), "in a folder a deselects");
       ExpectQuiet(a, server);
     }},
    // The server moves a folder into one that b has deselected and deletes a folder inside it:
    // on b the deleted folder goes by its delete, and the moved folder leaves the disk with the
    // rest of what b does not hold.
    {"ServerMovesIntoADeselectedFolderAndDeletesPartOfIt",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("N/n.txt", "in N, moved into C by the server");
       a.Write("N/Sub/s.txt", "in N/Sub, deleted by the server");
       a.Write("C/c.txt", "in C, which b deselects");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       b.Deselect("C");
       b.Sync();
       server.User().Delete("N/Sub");
       server.User().Move("N", "C");
       a.Write("a.txt", "written by a meanwhile");
     },
     [](Client&, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(b.Exists("N"));
       EXPECT_FALSE(server.User().Find("C/N/Sub"));
       EXPECT_TRUE(server.User().Find("C/N/n.txt"));
     }},
    // The server moves a folder into one that b has deselected while b deletes a subfolder of it:
    // the moved folder stops being synchronised on b, as one b deselects would, so b's delete
    // there only forgets the subfolder. b's pass ends with the moved folder off its disk, and the
    // server and a keep the subfolder.
    {"ServerMovesIntoADeselectedFolderWhileBDeletesPartOfIt",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("N/n.txt", "in N, moved into C by the server");
       a.Write("N/Sub/s.txt", "in N/Sub, deleted by b");
       a.Write("C/c.txt", "in C, which b deselects");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       b.Deselect("C");
       b.Sync();
       b.RemoveTree("N/Sub");
       server.User().Move("N", "C");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(b.Exists("N"));
       EXPECT_EQ(server.User().Read("C/N/Sub/s.txt"), "in N/Sub, deleted by b");
       EXPECT_EQ(a.Read("C/N/Sub/s.txt"), "in N/Sub, deleted by b");
       EXPECT_TRUE(server.User().Find("C/N/n.txt"));
     }},
    // The server moves a folder into one that b has deselected while b moves a subfolder of it
    // to the top: b keeps that subfolder where it put it, and so does the server.
    {"ServerMovesIntoADeselectedFolderWhileBMovesPartOfItOut",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("N/n.txt", "in N, moved into C by the server");
       a.Write("N/Sub/s.txt", "in N/Sub, moved to the top by b");
       a.Write("C/c.txt", "in C, which b deselects");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       b.Deselect("C");
       b.Sync();
       server.User().Move("N", "C");
       b.Rename("N/Sub", "Sub");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(b.Exists("N"));
       EXPECT_EQ(b.Read("Sub/s.txt"), "in N/Sub, moved to the top by b");
       EXPECT_TRUE(server.User().Find("Sub/s.txt"));
       EXPECT_FALSE(server.User().Find("C/N/Sub"));
       EXPECT_EQ(a.Read("Sub/s.txt"), "in N/Sub, moved to the top by b");
     }},
    // The server moves a folder into a subfolder new to b inside one that b has deselected,
    // and renames a file in it: b's pass succeeds and the moved folder leaves b's disk with the
    // rest of what b does not hold.
    {"ServerMovesIntoAFolderNewInsideADeselectedFolder",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("N/n.txt", "in N, moved by the server");
       a.Write("N/r.txt", "in N, renamed by the server");
       a.Write("C/c.txt", "in C, which b deselects");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       b.Deselect("C");
       b.Sync();
       server.User().MakeFolder("C/New");
       server.User().Move("N", "C/New");
       server.User().Rename("C/New/N/r.txt", "r2.txt");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client&, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(b.Exists("N"));
       EXPECT_EQ(server.User().Read("C/New/N/n.txt"), "in N, moved by the server");
       EXPECT_TRUE(server.User().Find("C/New/N/r2.txt"));
     }},
    // a deletes a subfolder and, before its next pass, deselects the parent, while b edits a
    // file of the deleted subfolder: the edit stays on the server (and on b) although a holds
    // neither the folder nor the file any more.
    {"SubfolderDeletedThenParentDeselected",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("M/R/p.bin", "seen by both, edited by b");
       a.Write("M/R/x/q.md", "seen by both, deleted by a");
       a.Write("M/m.txt", "in the folder a deselects");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       a.RemoveTree("M/R");
       b.Write("M/R/p.bin", "edited by b after a deleted its folder");
       b.Sync();
       a.Deselect("M");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(a.Exists("M"));
       EXPECT_EQ(b.Read("M/R/p.bin"), "edited by b after a deleted its folder");
       a.Select("M");
       a.Sync();
       b.Sync();
       ExpectConverged(a, b, server);
       ExpectQuiet(a, server);
     }},
    // The server deletes a folder while b puts a file in place of one of its subfolders and
    // deselects it: b's new file is kept (the folder comes back on the server to hold it),
    // although b no longer holds the folder.
    {"SubfolderReplacedByAFileThenParentDeselectedAndDeletedOnTheServer",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("X/P/p.md", "seen by both, deleted on the server");
       a.Write("X/n.md", "seen by both, deleted on the server");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       server.User().Delete("X");
       b.RemoveTree("X/P");
       b.Write("X/P", "b's file in place of the folder");
       b.Deselect("X");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     SelectedAgainOnB("X", "X/P", "b's file in place of the folder")},
    // b edits a file and deselects its folder, which the server deletes meanwhile: the edit
    // stays on the server (the folder comes back to hold it), although b no longer holds it.
    {"FileEditedThenParentDeselectedAndDeletedOnTheServer",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("X/e.md", "seen by both, edited by b");
       a.Write("X/D/d.md", "seen by both, deleted on the server");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       server.User().Delete("X");
       b.Write("X/e.md", "b's edit, made before it deselects X");
       b.Deselect("X");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     SelectedAgainOnB("X", "X/e.md", "b's edit, made before it deselects X")},
    // The server moves a file out of a folder b does not hold into one it holds, renaming it on
    // the way: the file arrives under its new name (b never held it under the old one).
    {"FileMovedAndRenamedOutOfADeselectedFolder",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("S/f.txt", "in a folder b deselects");
       a.Write("T/t.txt", "in a folder b holds");
     },
     [](Client& a, Client& b, ScenarioServer&) {
       b.Deselect("S");
       b.Sync();
       a.Rename("S/f.txt", "T/g.txt");
     },
     [](Client&, Client& b, ScenarioServer&) {
       EXPECT_EQ(b.Read("T/g.txt"), "in a folder b deselects");
     }},
    // The server moves a file between two folders that a deselects before its next pass, or
    // into a subfolder of one: the file leaves a's disk with its folders and stays on the server.
    {"ServerMovesAFileBetweenFoldersLeavingTheDisk",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("S/f.txt", "moved by the server from S to D");
       a.Write("D/d.txt", "in D");
     },
     [](Client& a, Client&, ScenarioServer& server) {
       a.Deselect("S");
       a.Deselect("D");
       server.User().Move("S/f.txt", "D");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(a.Exists("D"));
       a.Select("S");
       a.Select("D");
       a.Sync();
       b.Sync();
       ExpectConverged(a, b, server);
       EXPECT_EQ(a.Read("D/f.txt"), "moved by the server from S to D");
     }},
    {"ServerMovesAFileIntoASubfolderOfAFolderLeavingTheDisk",
     [](Client& a, Client&, ScenarioServer&) {
       a.Write("C/n.md", "moved by the server into C/P");
       a.Write("C/P/p.txt", "in C/P");
     },
     [](Client& a, Client&, ScenarioServer& server) {
       a.Deselect("C");
       server.User().Move("C/n.md", "C/P");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       EXPECT_FALSE(a.Exists("C"));
       a.Select("C");
       a.Sync();
       b.Sync();
       ExpectConverged(a, b, server);
       EXPECT_EQ(a.Read("C/P/n.md"), "moved by the server into C/P");
     }},
    // The server moves files into a folder b deselected while b deletes them where b holds
    // them, and b selects that folder again in the same pass. Rule: a delete wins over a move
    // made meanwhile on the other side, also into a folder chosen again; it never comes back
    // where it was deleted. Several source folders, as the walk reaches folders in any order.
    {"ServerMovesFilesIntoAFolderSelectedAgainWhileDeletedWhereHeld",
     [](Client& a, Client&, ScenarioServer&) {
       for (const char* held : {"K1", "K2", "K3"}) {
         a.Write(std::string(held) + "/" + held + ".txt", std::string("deleted in ") + held);
       }
       a.Write("Chosen/c.txt", "in a folder b deselects");
     },
     [](Client& a, Client& b, ScenarioServer& server) {
       b.Deselect("Chosen");
       b.Sync();
       for (const char* held : {"K1", "K2", "K3"}) {
         const std::string path = std::string(held) + "/" + held + ".txt";
         server.Ledger().Forget(b.Tree().at(path).md5);
         server.User().Move(path, "Chosen");
         b.Remove(path);
       }
       b.Select("Chosen");
       a.Write("Other/o.txt", "written on a for the same pass");
     },
     [](Client&, Client& b, ScenarioServer& server) {
       for (const char* held : {"K1", "K2", "K3"}) {
         const std::string name = std::string(held) + ".txt";
         EXPECT_FALSE(b.Exists(std::string(held) + "/" + name));
         EXPECT_FALSE(b.Exists("Chosen/" + name));
         EXPECT_FALSE(server.User().Find("Chosen/" + name));
       }
       EXPECT_EQ(b.Read("Chosen/c.txt"), "in a folder b deselects");
     }},
    // A folder another account shares read-only: what the owner puts there reaches both
    // clients; a file written into it on a client cannot go up and stays on that client.
    {"ReadOnlySharedFolder",
     [](Client&, Client&, ScenarioServer& server) {
       server.Owner().Upload("RO/r.txt", "the owner's file");
       server.ShareWithUser("RO", false);
     },
     [](Client& a, Client&, ScenarioServer& server) {
       server.Owner().Upload("RO/later.txt", "added by the owner afterwards");
       a.Write("RO/local.txt", "written on a into a read-only folder");
       // Rule: a file that cannot go up is renamed as local content of that folder and kept on
       // this computer only, so its name stays free for the owner's files.
       server.Ledger().Renamed("RO/local.txt", "RO/local (Local Content 1).txt");
       a.ExpectLocalOnly("RO/local (Local Content 1).txt");
     },
     [](Client& a, Client&, ScenarioServer& server) {
       EXPECT_FALSE(a.Exists("RO/local.txt"));
       EXPECT_EQ(a.Read("RO/local (Local Content 1).txt"), "written on a into a read-only folder");
       EXPECT_EQ(server.Owner().Items().size(), 3u);  // RO, r.txt and later.txt
     }},
};

class FolderChoiceScenarioTest : public testing::TestWithParam<TwoClientParam> {};

TEST_P(FolderChoiceScenarioTest, ConvergesWithNothingLost) { RunTwoClientCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Folders, FolderChoiceScenarioTest,
                         testing::Combine(testing::ValuesIn(kFolderChoices), EveryFaultMode()),
                         CaseAndFaultName);

// a holds P with p.txt and P/S with s.txt, and b has them too.
void HoldPAndItsSubfolder(Client& a, Client& b) {
  a.Write("P/S/s.txt", "in P/S, gone from b's disk while P leaves it");
  a.Write("P/p.txt", "in P, which b deselects");
  a.Sync();
  b.Sync();
}

// b deselects P and deletes P/S before its next pass: the deselection takes effect in that pass.
// Rule: what leaves the disk with a folder that stops being synchronised is only forgotten, so
// P leaves b's disk in that one pass, which also records S as a folder b does not hold (the next
// pass finds nothing to do); the server and a keep S, and once chosen again P comes back whole.
TEST(DeselectedFolderTest, SubfolderDeletedBeforeItsParentsDeselectionTakesEffectIsKept) {
  ScenarioServer server;
  Client a(server), b(server);
  HoldPAndItsSubfolder(a, b);
  b.Deselect("P");
  b.RemoveTree("P/S");
  b.Sync();
  EXPECT_FALSE(b.Exists("P"));
  ExpectQuiet(b, server);
  EXPECT_EQ(server.User().Read("P/S/s.txt"), "in P/S, gone from b's disk while P leaves it");
  EXPECT_TRUE(server.User().Find("P/p.txt"));
  a.Sync();
  EXPECT_EQ(a.Read("P/S/s.txt"), "in P/S, gone from b's disk while P leaves it");
  b.Select("P");
  b.Sync();
  a.Sync();
  EXPECT_EQ(b.Read("P/p.txt"), "in P, which b deselects");
  EXPECT_EQ(b.Read("P/S/s.txt"), "in P/S, gone from b's disk while P leaves it");
  ExpectConverged(a, b, server);
  ExpectQuiet(b, server);
}

// The server makes a folder inside one b has deselected and moves a folder b holds into it;
// b's first pass fails to take the moved folder off its disk (the local file system refuses).
// Rule: that failure is not recorded as the server's move carried out, so nothing is deleted on
// either side, and the next pass takes the folder off b's disk and settles.
TEST(DeselectedFolderTest, FailedCoersionOfAFolderMovedIntoADeselectedFolderIsTakenUpAgain) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("X/x.txt", "in X, which the server moves into U");
  a.Write("U/u.txt", "in U, which b deselects");
  a.Sync();
  b.Sync();
  b.Deselect("U");
  b.Sync();
  server.User().MakeFolder("U/B");
  server.User().Move("X", "U/B");
  constexpr int kLocalFileIOException = 4;
  b.TrySyncWithFault("CoerseLocalFolder", kLocalFileIOException);
  EXPECT_EQ(server.User().Read("U/B/X/x.txt"), "in X, which the server moves into U");
  b.Sync();
  EXPECT_FALSE(b.Exists("X"));
  EXPECT_EQ(server.User().Read("U/B/X/x.txt"), "in X, which the server moves into U");
  ExpectQuiet(b, server);
  b.Select("U");
  b.Sync();
  a.Sync();
  EXPECT_EQ(b.Read("U/B/X/x.txt"), "in X, which the server moves into U");
  EXPECT_EQ(a.Read("U/B/X/x.txt"), "in X, which the server moves into U");
  ExpectConverged(a, b, server);
}

// b's pass that takes in the deselection of P is killed before it removes P, and b then deletes
// P/S: b's records read as those that a removal cut short after S left the disk leaves behind.
// Rule: a folder that may have left the disk only by its removal is never deleted on the
// server; the other client keeps it too.
TEST(DeselectedFolderTest, SubfolderGoneWhileItsParentIsLeavingStaysOnTheServer) {
  ScenarioServer server;
  Client a(server), b(server);
  HoldPAndItsSubfolder(a, b);
  b.Deselect("P");
  b.Write("b.txt", "an upload that holds b's pass until it is killed");
  KillAtHeldRequest(b, server, "/xmlupload", "POST");
  EXPECT_TRUE(b.Exists("P/S/s.txt"));
  b.RemoveTree("P/S");
  b.TrySync();
  b.TrySync();
  a.Sync();
  EXPECT_TRUE(server.User().Find("P/S/s.txt"));
  EXPECT_EQ(a.Read("P/S/s.txt"), "in P/S, gone from b's disk while P leaves it");
}

// The user replaces a folder that holds a folder deselected on this client with a file of the
// same name. Rule: the file keeps the name; the folder, which must stay to hold what this client
// never had, comes back beside it under a free name, empty of what the user deleted, and that
// name reaches the server and the other client.
TEST(DeselectedFolderTest, ParentReplacedByAFileKeepsTheDeselectedContent) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  a.Write("P/p.txt", "seen and deleted by a");
  a.Write("P/Sub/s.txt", "in a folder a deselects");
  a.Sync();
  b.Sync();
  a.Deselect("P/Sub");
  a.Sync();
  a.RemoveTree("P");
  a.Write("P", "the file that took the folder's name");
  a.Sync();
  b.Sync();
  EXPECT_EQ(b.Read("P"), "the file that took the folder's name");
  EXPECT_EQ(b.Read("P (1)/Sub/s.txt"), "in a folder a deselects");
  EXPECT_FALSE(b.Exists("P (1)/p.txt"));
  a.Select("P (1)/Sub");
  a.Sync();
  b.Sync();
  ExpectConverged(a, b, server);
  EXPECT_EQ(a.Read("P (1)/Sub/s.txt"), "in a folder a deselects");
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
}

// The user edits a file, deselects its folder, and before the next pass the server replaces the
// folder with a file. Rule: the folder comes back on the server beside the file, under a free
// name, to hold the edit, and leaves the disk as chosen; chosen again, it brings the edit back.
TEST(DeselectedFolderTest, EditInAFolderLeavingTheDiskThatTheServerReplacesByAFile) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  a.Write("C/x.bin", "first version, seen by both");
  a.Write("C/y.txt", "seen by both");
  a.Sync();
  b.Sync();
  a.Write("C/x.bin", "a's edit, made before it deselects C");
  a.Deselect("C");
  server.User().Delete("C");
  server.User().Upload("C", "the server's file in place of the folder");
  a.Sync();
  a.Sync();
  EXPECT_FALSE(a.Exists("C (1)"));
  EXPECT_EQ(server.User().Read("C (1)/x.bin"), "a's edit, made before it deselects C");
  // The folder is chosen again by its new name; the name it was deselected by is the file's now.
  a.Select("C (1)");
  a.Sync();
  b.Sync();
  EXPECT_EQ(a.Read("C (1)/x.bin"), "a's edit, made before it deselects C");
  EXPECT_EQ(a.Read("C"), "the server's file in place of the folder");
  EXPECT_EQ(Describe(a.Tree()), Describe(server.Tree()));
  EXPECT_EQ(Describe(b.Tree()), Describe(server.Tree()));
}

// a and b both hold F with f.txt and g.txt.
void HoldFOnBoth(Client& a, Client& b) {
  a.Sync();
  b.Sync();
  a.Write("F/f.txt", "first version, seen by both");
  a.Write("F/g.txt", "seen by both");
  a.Sync();
  b.Sync();
}

// a and b both hold F with f.txt and g.txt; `before` runs on them, then b deselects F and
// writes a file into it that the server refuses for its size, so that F's removal from b's disk
// is held back. Answers the server's usual limits, for the caller to set back.
ZEVRef::ServerLimits HoldBackRemovalOfF(Client& a, Client& b, ScenarioServer& server,
                                        const std::function<void()>& before) {
  HoldFOnBoth(a, b);
  before();
  b.Deselect("F");
  b.Write("F/big.bin", std::string(4096, 'b'));
  const ZEVRef::ServerLimits usual = server.Ref().Limits();
  ZEVRef::ServerLimits small = usual;
  small.maxFileSize = 1024;
  server.Ref().SetLimits(small);
  EXPECT_FALSE(b.TrySync().Succeeded());
  return usual;
}

// b deselects a folder whose removal from its disk is held back (a file b wrote into it cannot
// go up yet), the server deletes a file in it or puts a folder in the file's place, and b's user
// chooses the folder again. Rule: the folder stays as it stands and the server's change reaches
// it like any other; the deleted file does not come back, and no pass fails over it.
struct ChosenAgainWhileHeld {
  const char* name;
  std::function<void(ScenarioServer& server)> change;
  std::function<void(Client& b)> check;
};
void PrintTo(const ChosenAgainWhileHeld& row, std::ostream* out) { *out << row.name; }

class ChosenAgainWhileHeldTest : public testing::TestWithParam<ChosenAgainWhileHeld> {};

TEST_P(ChosenAgainWhileHeldTest, TakesTheServersChanges) {
  ScenarioServer server;
  Client a(server), b(server);
  const ZEVRef::ServerLimits usual = HoldBackRemovalOfF(a, b, server, [] {});
  ASSERT_TRUE(b.Exists("F/f.txt")) << "the folder's removal was not held back";
  GetParam().change(server);
  server.Ref().SetLimits(usual);

  b.Select("F");
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(b, server);
  EXPECT_EQ(b.Read("F/g.txt"), "seen by both");
  GetParam().check(b);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ChosenAgainWhileHeldTest,
    testing::Values(ChosenAgainWhileHeld{"ServerDeletesAFile",
                                         [](ScenarioServer& server) {
                                           server.User().Delete("F/f.txt");
                                         },
                                         [](Client& b) {
                                           EXPECT_EQ(b.FilesIn("F").size(), 2u);  // g, big
                                         }},
                    ChosenAgainWhileHeld{"ServerPutsAFolderInAFilesPlace",
                                         [](ScenarioServer& server) {
                                           server.User().Delete("F/f.txt");
                                           server.User().Upload("F/f.txt/in.txt",
                                                                "in the server's folder");
                                         },
                                         [](Client& b) {
                                           EXPECT_EQ(b.Read("F/f.txt/in.txt"),
                                                     "in the server's folder");
                                           EXPECT_EQ(b.FilesIn("F").size(), 2u);
                                         }}),
    [](const auto& info) { return std::string(info.param.name); });

// b deselects a folder whose removal from its disk is held back by a file b wrote into it, the
// server deletes the whole folder, and b's user chooses it again. Rule: b's new file is not lost
// for want of its folder: the folder comes back on the server to hold it, the files the server
// deleted do not, and no pass fails for ever.
TEST(DeselectedFolderTest, ChosenAgainWhileHeldAfterTheServerDeletedItKeepsTheHeldFile) {
  ScenarioServer server;
  Client a(server), b(server);
  const ZEVRef::ServerLimits usual = HoldBackRemovalOfF(a, b, server, [] {});
  ASSERT_TRUE(b.Exists("F/big.bin")) << "the folder's removal was not held back";
  server.User().Delete("F");
  server.Ref().SetLimits(usual);
  a.Sync();

  b.Select("F");
  b.Sync();
  a.Sync();
  EXPECT_EQ(server.User().Read("F/big.bin"), std::string(4096, 'b'));
  EXPECT_FALSE(server.User().Find("F/f.txt"));
  EXPECT_FALSE(server.User().Find("F/g.txt"));
  ExpectConverged(a, b, server);
  ExpectQuiet(b, server);
}

// b deselects a folder, and before the pass that takes it off b's disk the server deletes a
// file b holds in it, or puts a folder of the file's name in its place. That pass is cut short
// (b is killed, or the folder's removal is held back by a file b wrote into it that cannot go
// up yet), and b's user may choose the folder again. Rule: the file the server deleted comes
// back nowhere, under its name or as a copy, and no later pass fails over it.
struct DeleteBeforeCutShortRemoval {
  const char* name;
  bool folderInItsPlace;
  bool killed;  // else the removal is held back
  bool chosenAgain;
};
void PrintTo(const DeleteBeforeCutShortRemoval& row, std::ostream* out) { *out << row.name; }

class DeleteBeforeCutShortRemovalTest
    : public testing::TestWithParam<DeleteBeforeCutShortRemoval> {};

TEST_P(DeleteBeforeCutShortRemovalTest, TheDeletedFileStaysDeleted) {
  const DeleteBeforeCutShortRemoval& row = GetParam();
  ScenarioServer server;
  Client a(server), b(server);
  std::set<std::string> expected = {"F", "F/g.txt"};
  const auto change = [&] {
    server.User().Delete("F/f.txt");
    if (row.folderInItsPlace) {
      server.User().Upload("F/f.txt/in.txt", "in the server's folder");
      expected.insert({"F/f.txt", "F/f.txt/in.txt"});
    }
  };
  const auto deletedFileOnB = [&] { return fs::is_regular_file(b.Abs("F/f.txt")); };

  if (row.killed) {
    HoldFOnBoth(a, b);
    change();
    b.Deselect("F");
    // b is held in the download of a file new to the folder, after the server's delete.
    server.User().Upload("F/r.txt", "new on the server");
    expected.insert("F/r.txt");
    server.Delay("/files", "GET", 1, 60000);
    b.StartSync();
    ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() > 0 || !b.Running(); },
                                 std::chrono::minutes(2)));
    b.Kill();
    server.ClearFaults();
  } else {
    const ZEVRef::ServerLimits usual = HoldBackRemovalOfF(a, b, server, change);
    expected.insert("F/big.bin");
    EXPECT_FALSE(deletedFileOnB());
    // A second pass with the removal still held back must not send the file up again.
    EXPECT_FALSE(b.TrySync().Succeeded());
    EXPECT_TRUE(b.Exists("F/g.txt")) << "the folder's removal was not held back";
    EXPECT_FALSE(deletedFileOnB());
    server.Ref().SetLimits(usual);
  }

  if (row.chosenAgain) {
    b.Select("F");
  }
  b.Sync();
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(b, server);
  std::set<std::string> onServer;
  for (const auto& [path, entry] : server.Tree()) {
    onServer.insert(path);
  }
  EXPECT_EQ(onServer, expected);
  EXPECT_FALSE(deletedFileOnB());
  EXPECT_EQ(b.Exists("F"), row.chosenAgain);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DeleteBeforeCutShortRemovalTest,
    testing::Values(
        DeleteBeforeCutShortRemoval{"KilledServerDeletes", false, true, false},
        DeleteBeforeCutShortRemoval{"KilledServerPutsAFolderChosenAgain", true, true, true},
        DeleteBeforeCutShortRemoval{"KilledServerPutsAFolderStaysDeselected", true, true, false},
        DeleteBeforeCutShortRemoval{"HeldServerDeletes", false, false, false},
        DeleteBeforeCutShortRemoval{"HeldServerPutsAFolderChosenAgain", true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The user deselects a folder and moves its parent; before the next pass the server replaces a
// file of the deselected folder by a folder of that name holding a new file. Rule: the pass
// succeeds, the new file stays off the disk until the folder is chosen again, and then comes.
TEST(DeselectedFolderTest, ServerReplacesAFileByAFolderBelowAFolderMovedHere) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  a.Write("B/R/f.md", "replaced by a folder on the server");
  a.Write("B/b.txt", "in the folder a moves");
  a.Sync();
  b.Sync();
  a.Deselect("B/R");
  a.Sync();
  a.MakeFolder("N");
  a.Rename("B", "N/B");
  server.User().Delete("B/R/f.md");
  server.User().Upload("B/R/f.md/g.txt", "in the folder that took the file's name");
  a.Sync();
  EXPECT_FALSE(a.Exists("N/B/R"));
  EXPECT_EQ(server.User().Read("N/B/R/f.md/g.txt"), "in the folder that took the file's name");
  a.Select("N/B/R");
  a.Sync();
  b.Sync();
  EXPECT_EQ(a.Read("N/B/R/f.md/g.txt"), "in the folder that took the file's name");
  EXPECT_EQ(a.Read("N/B/b.txt"), "in the folder a moves");
  EXPECT_EQ(Describe(a.Tree()), Describe(server.Tree()));
  EXPECT_EQ(Describe(b.Tree()), Describe(server.Tree()));
}

// a deselects a folder, so a keeps its files as records without content; b then deletes the
// folder's parent, and before its next pass a's user writes a new file into that parent (into a
// new folder, or straight into it), and may choose the deselected folder again. Rule: the parent
// comes back on the server to hold the new file; the deselected folder and its files, which the
// server no longer has and a never held, are only forgotten: nothing of theirs is uploaded and
// no pass fails over them.
struct GoneWhileDeselected {
  const char* name;
  const char* newFile;
  bool selectedAgain;
};

class DeselectedFolderGoneFromTheServerTest : public testing::TestWithParam<GoneWhileDeselected> {
};

TEST_P(DeselectedFolderGoneFromTheServerTest, ItsFilesAreForgottenNotUploaded) {
  const GoneWhileDeselected& row = GetParam();
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("P/Sub/s.txt", "in a folder a deselects, deleted by b");
  a.Write("P/p.txt", "deleted by b");
  a.Sync();
  b.Sync();
  a.Deselect("P/Sub");
  a.Sync();
  ASSERT_FALSE(a.Exists("P/Sub"));
  b.RemoveTree("P");
  b.Sync();
  ASSERT_FALSE(server.User().Find("P"));

  a.Write(row.newFile, "written by a into the folder b deleted");
  if (row.selectedAgain) {
    a.Select("P/Sub");
  }
  const PassResult pass = a.Sync();
  EXPECT_EQ(pass.errors, 0) << pass;
  EXPECT_EQ(server.User().Read(row.newFile), "written by a into the folder b deleted");
  EXPECT_FALSE(server.User().Find("P/Sub/s.txt"));
  ExpectQuiet(a, server);
  b.Sync();
  EXPECT_EQ(b.Read(row.newFile), "written by a into the folder b deleted");
  EXPECT_FALSE(a.Exists("P/Sub/s.txt"));
  EXPECT_FALSE(b.Exists("P/Sub/s.txt"));
  ExpectConverged(a, b, server);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DeselectedFolderGoneFromTheServerTest,
    testing::Values(GoneWhileDeselected{"NewFolderInTheParent", "P/New/n.txt", false},
                    GoneWhileDeselected{"NewFolderInTheParentAndSelectedAgain", "P/New/n.txt",
                                        true},
                    GoneWhileDeselected{"NewFileInTheParent", "P/n.txt", false},
                    GoneWhileDeselected{"NewFileInTheParentAndSelectedAgain", "P/n.txt", true}),
    [](const auto& info) { return std::string(info.param.name); });

// b deselects a folder; the server then moves a file out of it into a folder b holds, deletes
// the folder, and may make a new folder of the same name; b may choose the old one again before
// its next pass. Rule: the file moved out reaches b, and the deleted folder, which is not on b's
// disk, is only forgotten: it is not made again on the server, and no pass fails over its name.
// (Only b is judged: a, which held the folder, brings it back empty, taking the move out of it
// for a change of its own.)
struct DeletedWhileDeselected {
  const char* name;
  bool sameNameAgain;
  bool selectedAgain;
};

class DeselectedFolderDeletedOnTheServerTest
    : public testing::TestWithParam<DeletedWhileDeselected> {};

TEST_P(DeselectedFolderDeletedOnTheServerTest, IsForgottenNotMadeAgain) {
  const DeletedWhileDeselected& row = GetParam();
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("D/m.txt", "moved out of D by the server");
  a.Write("D/d.txt", "deleted with D by the server");
  a.Write("T/t.txt", "in a folder both hold");
  a.Sync();
  b.Sync();
  b.Deselect("D");
  b.Sync();
  ASSERT_FALSE(b.Exists("D"));
  server.User().Move("D/m.txt", "T");
  server.User().Delete("D");
  if (row.sameNameAgain) {
    server.User().Upload("D/n.txt", "in a new folder of the old name");
  }
  if (row.selectedAgain) {
    b.Select("D");
  }

  const PassResult pass = b.Sync();
  EXPECT_EQ(pass.errors, 0) << pass;
  EXPECT_EQ(b.Read("T/m.txt"), "moved out of D by the server");
  EXPECT_EQ(server.User().Find("D").has_value(), row.sameNameAgain);
  EXPECT_FALSE(server.User().Find("D (1)"));
  // b no longer keeps the old folder deselected: a new one of that name is a folder like any.
  EXPECT_EQ(Describe(b.Tree()), Describe(server.Tree()));
  ExpectQuiet(b, server);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DeselectedFolderDeletedOnTheServerTest,
    testing::Values(DeletedWhileDeselected{"Deleted", false, false},
                    DeletedWhileDeselected{"DeletedAndSelectedAgain", false, true},
                    DeletedWhileDeselected{"NameTakenAgain", true, false},
                    DeletedWhileDeselected{"NameTakenAgainAndSelectedAgain", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// b writes a file into a folder a has deselected, so a keeps it as a record without content; the
// server then moves it into a folder a holds. a's pass gives the record its new folder and then
// fetches the content, but that fetch fails or a is killed at it. Rule: a later pass fetches the
// file, the record standing in a held folder without content is not settled. When a's user
// writes a new file of that name there before the later pass, the pass keeps both files and
// does not fail: nothing of the record was on the disk to be changed.
struct MovedInThenFetchCut {
  const char* name;
  // Runs a's pass that takes the move and cuts its fetch of the file.
  std::function<void(Client& a, ScenarioServer& server)> cutTheFetch;
  bool userWritesTheName = false;
};

const char kServersContent[] = "written by b while a does not hold Sel";
const char kUsersContent[] = "a's own new file, written where the fetch was cut";

// The contents of the files directly in T, whatever their names.
std::multiset<std::string> ContentsInT(const WorkspaceTree& tree) {
  std::multiset<std::string> md5s;
  for (const auto& [path, entry] : tree) {
    if (!entry.folder && path.rfind("T/", 0) == 0 && path.find('/', 2) == std::string::npos) {
      md5s.insert(entry.md5);
    }
  }
  return md5s;
}

const std::chrono::minutes kFetchWaitLimit(2);

class FileMovedIntoAHeldFolderTest : public testing::TestWithParam<MovedInThenFetchCut> {};

TEST_P(FileMovedIntoAHeldFolderTest, ArrivesAfterAFetchCutShort) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("Sel/keep.txt", "stays in the folder a deselects");
  a.Write("T/t.txt", "in a folder a holds");
  a.Sync();
  b.Sync();
  a.Deselect("Sel");
  a.Sync();
  b.Write("Sel/f.txt", kServersContent);
  b.Sync();
  a.Sync();
  ASSERT_FALSE(a.Exists("Sel"));
  server.User().Move("Sel/f.txt", "T");

  GetParam().cutTheFetch(a, server);
  server.ClearFaults();
  if (GetParam().userWritesTheName) {
    a.Write("T/f.txt", kUsersContent);
    const PassResult pass = a.TrySync();
    EXPECT_TRUE(pass.Succeeded()) << pass;
    const std::multiset<std::string> both = {Md5Hex("in a folder a holds"),
                                             Md5Hex(kServersContent), Md5Hex(kUsersContent)};
    EXPECT_EQ(ContentsInT(a.Tree()), both);
    EXPECT_EQ(ContentsInT(server.Tree()), both);
  } else {
    a.Sync();
    EXPECT_EQ(a.Read("T/f.txt"), kServersContent);
    EXPECT_EQ(server.User().Read("T/f.txt"), kServersContent);
  }
  ExpectQuiet(a, server);
  b.Sync();
  ExpectConverged(a, b, server);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, FileMovedIntoAHeldFolderTest,
    testing::Values(MovedInThenFetchCut{"FetchFails",
                                        [](Client& a, ScenarioServer& server) {
                                          server.FailWithStatus("/files", "GET", 8, 500);
                                          a.TrySync();
                                        }},
                    MovedInThenFetchCut{"KilledDuringTheFetch",
                                        [](Client& a, ScenarioServer& server) {
                                          server.Delay("/files", "GET", 1, 60000);
                                          a.StartSync();
                                          ASSERT_TRUE(ZEVTest::WaitFor(
                                              [&] { return server.RequestsHeld() > 0; },
                                              kFetchWaitLimit));
                                          a.Kill();
                                        }},
                    MovedInThenFetchCut{"FetchFailsThenTheUserWritesTheName",
                                        [](Client& a, ScenarioServer& server) {
                                          server.FailWithStatus("/files", "GET", 8, 500);
                                          a.TrySync();
                                        },
                                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// a selects "d" again and is killed in that pass after it made "d/C", which the server added
// there, but before the choice took; "d/P/f.txt" is on the server and on b.
void KillPassPuttingBackAfterItMadeAServerFolder(Client& a, Client& b, ScenarioServer& server) {
  a.Write("d/P/f.txt", "in a folder a deselects and selects again");
  a.Sync();
  b.Sync();
  a.Deselect("d");
  a.Sync();
  a.Select("d");
  server.User().MakeFolder("d/C");
  a.Write("u.txt", "the upload a's pass is killed at");
  server.Delay("/xmlupload", "POST", 1, 60000);
  a.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() > 0; }, kFetchWaitLimit));
  a.Kill();
  server.ClearFaults();
  ASSERT_TRUE(a.Exists("d/C")) << "the killed pass did not make the new folder";
}

// a selects a folder again and is killed in that pass after it made a folder the server added
// there but before the choice took, so that folder stands recorded as held while its parent is
// not yet. a's user then deletes the parent on disk, and the server moves a file a held into the
// new folder. Rule: the file a never saw there stays on the server and comes to a.
TEST(DeselectedFolderTest, FileMovedIntoAFolderMadeByAKilledPassThatTheUserDeleted) {
  ScenarioServer server;
  Client a(server), b(server);
  ASSERT_NO_FATAL_FAILURE(KillPassPuttingBackAfterItMadeAServerFolder(a, b, server));
  a.RemoveTree("d");
  server.User().Move("d/P/f.txt", "d/C");

  a.TrySync();
  a.TrySync();
  EXPECT_EQ(server.User().Read("d/C/f.txt"), "in a folder a deselects and selects again");
  a.Sync();
  EXPECT_EQ(a.Read("d/C/f.txt"), "in a folder a deselects and selects again");
  b.Sync();
  ExpectConverged(a, b, server);
}

// A pass that puts back a folder chosen again is killed after it made a folder new on the server
// inside it; the user then removes that folder, or the whole folder chosen again, and the server
// moves a file into it. Rule: the next pass puts the removed folder back with the rest and fetches
// the file into it; no pass fails and the server keeps everything.
struct RemovedAfterKilledPutBack {
  const char* name;
  const char* removed;
};

class RemovedAfterKilledPutBackTest : public testing::TestWithParam<RemovedAfterKilledPutBack> {};

TEST_P(RemovedAfterKilledPutBackTest, ComesBackWithWhatTheServerMovedIn) {
  ScenarioServer server;
  Client a(server), b(server);
  ASSERT_NO_FATAL_FAILURE(KillPassPuttingBackAfterItMadeAServerFolder(a, b, server));
  a.RemoveTree(GetParam().removed);
  server.User().Move("d/P/f.txt", "d/C");

  a.Sync();
  EXPECT_EQ(a.Read("d/C/f.txt"), "in a folder a deselects and selects again");
  EXPECT_EQ(server.User().Read("d/C/f.txt"), "in a folder a deselects and selects again");
  b.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
}

INSTANTIATE_TEST_SUITE_P(Removed, RemovedAfterKilledPutBackTest,
                         testing::Values(RemovedAfterKilledPutBack{"TheFolderChosenAgain", "d"},
                                         RemovedAfterKilledPutBack{"TheFolderThePassMade", "d/C"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The workspace root vanishes under a client that has synchronised (moved away, or an unmounted
// volume that leaves an empty mount point): the client must not take that for the user deleting
// every file. Rule: the agent refuses every pass until the workspace is back, so nothing is
// deleted on the server or on the other client; once it is back, everything carries on.
struct RootLoss {
  const char* name;
  bool replacedByEmptyFolder;
};

class WorkspaceRootLossTest : public testing::TestWithParam<RootLoss> {};

TEST_P(WorkspaceRootLossTest, NothingIsDeletedOnTheServer) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Sync();
  b.Sync();
  a.Write("P/x.txt", "in a folder");
  a.Write("top.txt", "at the top");
  a.MakeFolder("Empty");
  a.Sync();
  b.Sync();
  const WorkspaceTree before = server.Tree();
  ASSERT_EQ(Describe(b.Tree()), Describe(before));

  const std::string parked = a.Home() + "/parked";
  std::filesystem::rename(a.Root(), parked);
  if (GetParam().replacedByEmptyFolder) {
    std::filesystem::create_directories(a.Root());
  }
  // Each run starts afresh from the databases, so the second must refuse as the first did.
  for (int run = 0; run < 2; ++run) {
    const PassResult result = a.TrySync();
    EXPECT_FALSE(result.Succeeded()) << result;
  }
  EXPECT_EQ(Describe(server.Tree()), Describe(before));
  b.Sync();
  EXPECT_EQ(Describe(b.Tree()), Describe(before));

  std::filesystem::remove_all(a.Root());
  std::filesystem::rename(parked, a.Root());
  a.Write("P/after.txt", "written once the workspace is back");
  a.Sync();
  b.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
}

INSTANTIATE_TEST_SUITE_P(Roots, WorkspaceRootLossTest,
                         testing::Values(RootLoss{"Disappears", false},
                                         RootLoss{"ReplacedByEmptyFolder", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// b replaces a folder by a file and deselects its parent, while the server moves that folder
// out (to the top, or into a folder b holds) and adds files to it. Rule: b's pass neither drops
// the moved folder's record nor removes it from its new place with the deselected parent, so
// what b never saw stays on the server and comes to b at the new place.
struct MovedOut {
  const char* name;
  const char* destination;  // "" for the top
};

class FolderMovedOutOfADeselectedFolderTest : public testing::TestWithParam<MovedOut> {};

TEST_P(FolderMovedOutOfADeselectedFolderTest, KeepsWhatTheDeletingClientNeverSaw) {
  const std::string destination = GetParam().destination;
  const std::string moved = destination.empty() ? "R" : destination + "/R";
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("x/R/r.md", "seen by both, deleted by b");
  a.Write("x/R/P/p.md", "in a subfolder seen by both");
  a.Write("x/t.md", "stays in x");
  a.Write("T/t.md", "in a folder b holds");
  a.Sync();
  b.Sync();
  b.RemoveTree("x/R");
  server.User().Upload("x/R/new.md", "added on the server, never seen by b");
  server.User().Upload("x/R/N/n.md", "in a subfolder new on the server");
  server.User().Move("x/R", destination);
  b.Write("x/R", "b's file in place of the folder");
  b.Deselect("x");
  b.Sync();
  a.Sync();
  b.Sync();
  EXPECT_EQ(server.User().Read(moved + "/new.md"), "added on the server, never seen by b");
  EXPECT_EQ(server.User().Read(moved + "/N/n.md"), "in a subfolder new on the server");
  EXPECT_EQ(b.Read(moved + "/new.md"), "added on the server, never seen by b");
  EXPECT_EQ(b.Read(moved + "/N/n.md"), "in a subfolder new on the server");
  ExpectConverged(a, b, server);
}

INSTANTIATE_TEST_SUITE_P(Destinations, FolderMovedOutOfADeselectedFolderTest,
                         testing::Values(MovedOut{"ToTheTop", ""},
                                         MovedOut{"IntoAFolderHeldOnBothSides", "T"}),
                         [](const auto& info) { return std::string(info.param.name); });

// b deselects a folder and, before b's next pass, the server moves a subfolder of it out into a
// folder b holds. Rule: the moved folder arrives at its new place with its files; b removes
// only the part that stays in the deselected folder.
TEST_P(FolderMovedOutOfADeselectedFolderTest, ArrivesWithItsFilesWhenMovedBeforeThePass) {
  const std::string destination = GetParam().destination;
  const std::string moved = destination.empty() ? "R" : destination + "/R";
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("x/R/r.md", "seen by both, in the folder the server moves out");
  a.Write("x/R/P/p.md", "in a subfolder of the moved folder");
  a.Write("x/t.md", "stays in x");
  a.Write("T/t.md", "in a folder b holds");
  a.Sync();
  b.Sync();
  b.Deselect("x");
  server.User().Move("x/R", destination);
  b.Sync();
  // The pass that takes the move may leave the fetch to the next one, but no later pass fails.
  const PassResult pass = b.TrySync();
  EXPECT_EQ(pass.errors, 0) << pass;
  EXPECT_FALSE(b.Exists("x"));
  EXPECT_EQ(b.Read(moved + "/r.md"), "seen by both, in the folder the server moves out");
  EXPECT_EQ(b.Read(moved + "/P/p.md"), "in a subfolder of the moved folder");
  a.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(b, server);
}

// b's user deselects a folder and writes a file into a folder that b's pass removes from the disk
// with it, while that pass runs (the server holds a download of it). In one case the file goes
// into the deselected folder itself; in the other into a subfolder b's user had moved out of it
// to the top just before, while the server moved another subfolder out, which b keeps. Rule: the
// removal leaves that folder on the disk until a later pass has sent the file up; the file
// reaches the server and a. (Whether b keeps the moved-out subfolder afterwards is not checked
// here: it carries the deselection of the folder it left.)
struct WrittenDuringRemoval {
  const char* name;
  const char* movedOutHere;  // the subfolder b's user moves to the top first; empty: none
  const char* written;       // the file b's user writes while the pass runs
};
void PrintTo(const WrittenDuringRemoval& place, std::ostream* out) { *out << place.name; }

class WrittenDuringRemovalTest : public testing::TestWithParam<WrittenDuringRemoval> {};

TEST_P(WrittenDuringRemovalTest, TheFileReachesTheServer) {
  const std::string movedOutHere = GetParam().movedOutHere;
  const std::string written = GetParam().written;
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("D/d.md", "seen by both, in the folder b deselects");
  a.Write("D/x/f.md", "seen by both, in a subfolder");
  a.Write("D/M/m.md", "seen by both, in the subfolder the server moves out");
  a.Write("T/t.md", "in a folder b holds");
  a.Sync();
  b.Sync();
  if (!movedOutHere.empty()) {
    b.Rename("D/" + movedOutHere, movedOutHere);
    server.User().Move("D/M", "");
  }
  b.Deselect("D");
  server.User().Upload("T/s.md", "new on the server: b downloads it after its scan");
  server.Delay("/files/", "GET", 1, 3000);
  b.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() > 0 || !b.Running(); },
                               std::chrono::minutes(2)));
  b.Write(written, "written by b while its pass runs");
  b.FinishSync();
  b.Sync();
  b.Sync();
  a.Sync();
  EXPECT_EQ(server.User().Read(written), "written by b while its pass runs");
  EXPECT_EQ(a.Read(written), "written by b while its pass runs");
  if (movedOutHere.empty()) {
    ExpectConverged(a, b, server);
  } else {
    EXPECT_EQ(b.Read("M/m.md"), "seen by both, in the subfolder the server moves out");
  }
  ExpectQuiet(b, server);
}

INSTANTIATE_TEST_SUITE_P(
    Places, WrittenDuringRemovalTest,
    testing::Values(WrittenDuringRemoval{"IntoTheDeselectedFolder", "", "D/late.md"},
                    WrittenDuringRemoval{"IntoASubfolderMovedOutBeforeTheDeselect", "x",
                                         "x/late.md"}),
    [](const auto& info) { return std::string(info.param.name); });

// b deselects a folder, and before b's pass the server moves a subfolder of it out, into which b
// has just written a file; b's pass stops (killed while it sends that file) before the folder
// leaves b's disk. b's user then chooses the folder again.
void HoldBackDeselectionAndTakeItBack(Client& a, Client& b, ScenarioServer& server) {
  a.Write("x/f.md", "seen by both");
  a.Write("x/R/r.md", "in the subfolder the server moves out");
  a.Sync();
  b.Sync();
  b.Write("x/R/n.md", "written by b into the subfolder");
  b.Deselect("x");
  server.User().Move("x/R", "");
  a.Sync();
  server.Delay("/xmlupload", "POST", 1, 2000);
  b.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() > 0 || !b.Running(); },
                               std::chrono::minutes(2)));
  b.Kill();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() == 0; },
                               std::chrono::minutes(2)));
  server.ClearFaults();
  ASSERT_TRUE(b.Exists("x/f.md")) << "the folder left the disk before its removal was due";
  b.Select("x");
}

// Then a deletes the folder. Rule: the delete reaches b, which held the folder all along;
// nothing of it comes back on the server.
TEST(DeselectionTakenBackTest, FolderDeletedElsewhereLeavesTheDisk) {
  ScenarioServer server;
  Client a(server), b(server);
  ASSERT_NO_FATAL_FAILURE(HoldBackDeselectionAndTakeItBack(a, b, server));
  a.RemoveTree("x");
  a.Sync();
  b.Sync();
  b.Sync();
  a.Sync();
  EXPECT_FALSE(server.User().Find("x"));
  EXPECT_FALSE(b.Exists("x"));
  ExpectConverged(a, b, server);
  ExpectQuiet(b, server);
}

// Then the server renames the folder and a file in it. Rule: b renames the folder it held all
// along on its disk; the file is there once, under its new name, on every side.
TEST(DeselectionTakenBackTest, FolderRenamedOnTheServerIsRenamedOnTheDisk) {
  ScenarioServer server;
  Client a(server), b(server);
  ASSERT_NO_FATAL_FAILURE(HoldBackDeselectionAndTakeItBack(a, b, server));
  server.User().Rename("x", "y");
  server.User().Rename("y/f.md", "g.md");
  b.Sync();
  b.Sync();
  a.Sync();
  EXPECT_FALSE(server.User().Find("x"));
  EXPECT_FALSE(server.User().Find("y/f.md"));
  EXPECT_EQ(server.User().Read("y/g.md"), "seen by both");
  EXPECT_FALSE(b.Exists("x"));
  EXPECT_EQ(b.Read("y/g.md"), "seen by both");
  ExpectConverged(a, b, server);
  ExpectQuiet(b, server);
}

// A folder deselected on b whose removal from b's disk is held back for a pass while the server
// changes what it holds: a file b wrote into it just before cannot go up yet (the server refuses
// its size), so the folder keeps a change and stays. Nothing the server holds may be lost, b's
// own edit survives as a conflict copy, and once the file can go up the folder goes.
struct HeldRemoval {
  const char* name;
  std::function<void(Client& b, ScenarioServer& server)> change;
  // What b's user does while the removal is held back (may be empty), and what the row adds to
  // convergence at the end (may be empty).
  std::function<void(Client& b)> whileHeld = nullptr;
  std::function<void(Client& b, ScenarioServer& server)> check = nullptr;
};
void PrintTo(const HeldRemoval& held, std::ostream* out) { *out << held.name; }

class HeldRemovalTest : public testing::TestWithParam<HeldRemoval> {};

TEST_P(HeldRemovalTest, NothingIsLost) {
  ScenarioServer server;
  Client a(server), b(server);
  const ZEVRef::ServerLimits usual =
      HoldBackRemovalOfF(a, b, server, [&] { GetParam().change(b, server); });
  ASSERT_TRUE(b.Exists("F/big.bin")) << "the folder's removal was not held back";
  if (GetParam().whileHeld) {
    GetParam().whileHeld(b);
  }

  server.Ref().SetLimits(usual);
  b.Sync();
  EXPECT_FALSE(b.Exists("F"));
  a.Sync();
  b.Select("F");
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
  if (GetParam().check) {
    GetParam().check(b, server);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, HeldRemovalTest,
    testing::Values(HeldRemoval{"ServerEdit",
                                [](Client&, ScenarioServer& server) {
                                  server.User().Upload("F/f.txt",
                                                       "newer version, written on the server");
                                }},
                    HeldRemoval{"EditOnBothSides",
                                [](Client& b, ScenarioServer& server) {
                                  server.User().Upload("F/f.txt",
                                                       "newer version, written on the server");
                                  b.Write("F/f.txt", "b's edit, made before it deselects F");
                                }},
                    HeldRemoval{"ServerAddsAFile",
                                [](Client&, ScenarioServer& server) {
                                  server.User().Upload("F/h.txt", "added on the server");
                                }},
                    // b's user deletes a file of the folder that still stands: a file whose
                    // folder stops being synchronised is only forgotten, so the server and a
                    // keep it, and it comes back with the folder.
                    HeldRemoval{"UserDeletesAFile", [](Client&, ScenarioServer&) {},
                                [](Client& b) { b.Remove("F/g.txt"); },
                                [](Client& b, ScenarioServer& server) {
                                  EXPECT_TRUE(server.User().Find("F/g.txt"));
                                  EXPECT_TRUE(b.Exists("F/g.txt"));
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// b deselects C, a subfolder of N, and before b's next pass the server swaps the two: C goes
// to the top and N into C. C stays inside N on b's disk until its removal, so N must not be
// moved into it there (a folder into its own subfolder); N follows C off b's disk, and nothing
// b wrote meanwhile is lost.
struct SwappedWhileLeaving {
  const char* name;
  const char* deselected;              // where C stands in N
  std::function<void(Client& b)> onB;  // b's own change before its pass (may be empty)
  std::function<void(ScenarioServer& server)> check = nullptr;
};
void PrintTo(const SwappedWhileLeaving& row, std::ostream* out) { *out << row.name; }

class SwappedWhileLeavingTest : public testing::TestWithParam<SwappedWhileLeaving> {};

TEST_P(SwappedWhileLeavingTest, BothLeaveTheDiskAndNothingIsLost) {
  const std::string deselected = GetParam().deselected;
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("N/n.txt", "in N, which the server moves into C");
  a.Write("N/Sub/s.txt", "in a subfolder of N");
  a.Write(deselected + "/c.txt", "in C, which b deselects");
  a.Sync();
  b.Sync();
  b.Deselect(deselected);
  if (GetParam().onB) {
    GetParam().onB(b);
  }
  server.User().Move(deselected, "");
  server.User().Move("N", "C");
  b.Sync();
  b.Sync();
  EXPECT_FALSE(b.Exists("C"));
  EXPECT_FALSE(b.Exists("N"));
  EXPECT_EQ(server.User().Read("C/N/n.txt"), "in N, which the server moves into C");
  EXPECT_EQ(server.User().Read("C/N/Sub/s.txt"), "in a subfolder of N");
  if (GetParam().check) {
    GetParam().check(server);
  }
  a.Sync();
  b.Select("C");
  b.Sync();
  a.Sync();
  ExpectConverged(a, b, server);
  EXPECT_EQ(b.Read("C/N/n.txt"), "in N, which the server moves into C");
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SwappedWhileLeavingTest,
    testing::Values(
        SwappedWhileLeaving{"NothingElse", "N/C", nullptr,
                            [](ScenarioServer& server) {
                              EXPECT_EQ(server.User().Read("C/c.txt"), "in C, which b deselects");
                            }},
        SwappedWhileLeaving{"DeeperInN", "N/Sub/C", nullptr,
                            [](ScenarioServer& server) {
                              EXPECT_EQ(server.User().Read("C/c.txt"), "in C, which b deselects");
                            }},
        SwappedWhileLeaving{"BWritesIntoN", "N/C",
                            [](Client& b) { b.Write("N/b.txt", "written by b"); },
                            [](ScenarioServer& server) {
                              EXPECT_EQ(server.User().Read("C/N/b.txt"), "written by b");
                            }},
        SwappedWhileLeaving{
            "BEditsInC", "N/C", [](Client& b) { b.Write("N/C/c.txt", "b's edit"); },
            [](ScenarioServer& server) { EXPECT_EQ(server.User().Read("C/c.txt"), "b's edit"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// a's pass takes M off a's disk (a deselected it, or the server moved it into a folder a does
// not hold), and while the pass runs, after its scan, a's user writes a new file into M. Rule:
// M stays until a later pass has sent the file up; then it leaves the disk, and the file is on
// the server and reaches b.
struct LeavesWhileWritten {
  const char* name;
  std::function<void(Client& a, ScenarioServer& server)> change;
  const char* onServer;  // where the new file ends up
};
void PrintTo(const LeavesWhileWritten& row, std::ostream* out) { *out << row.name; }

class LeavesWhileWrittenTest : public testing::TestWithParam<LeavesWhileWritten> {};

TEST_P(LeavesWhileWrittenTest, TheNewFileReachesTheServer) {
  const LeavesWhileWritten& row = GetParam();
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("M/m.txt", "seen by both");
  a.Write("C/c.txt", "in a folder a deselects");
  a.Sync();
  b.Sync();
  a.Deselect("C");
  a.Sync();
  row.change(a, server);
  // The pass is held where it makes this folder on the server: after its scan, before it
  // takes M off the disk.
  a.MakeFolder("New");
  server.Delay("/folders", "POST", 1, 3000);
  a.StartSync();
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server.RequestsHeld() > 0 || !a.Running(); },
                               std::chrono::minutes(2)));
  a.Write("M/late.txt", "written on a while its pass takes M off the disk");
  server.Ledger().Renamed("M/late.txt", row.onServer);  // for the server's move
  a.FinishSync();
  a.Sync();
  a.Sync();
  b.Sync();
  EXPECT_FALSE(a.Exists("M"));
  EXPECT_EQ(server.User().Read(row.onServer), "written on a while its pass takes M off the disk");
  EXPECT_EQ(b.Read(row.onServer), "written on a while its pass takes M off the disk");
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LeavesWhileWrittenTest,
    testing::Values(LeavesWhileWritten{"DeselectedHere",
                                       [](Client& a, ScenarioServer&) { a.Deselect("M"); },
                                       "M/late.txt"},
                    LeavesWhileWritten{"MovedByTheServerIntoADeselectedFolder",
                                       [](Client&, ScenarioServer& server) {
                                         server.User().Move("M", "C");
                                       },
                                       "C/M/late.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// a deselects a folder and chooses it again; the pass that puts it back on a's disk cannot commit
// the choice (the fetch of a file in it keeps failing). The server then moves the folder into
// another one while a's user writes a new file into it. Rule: the folder follows the move on the
// disk with everything in it, the new file goes up, and no pass fails over it.
TEST(DeselectedFolderTest, PutBackBeforeItsChoiceIsCommittedFollowsAServerMove) {
  ScenarioServer server;
  Client a(server), b(server);
  a.Write("C/f.txt", "in the folder chosen again");
  a.Write("D/d.txt", "in the folder it moves into");
  a.Sync();
  b.Sync();
  a.Deselect("C");
  a.Sync();
  ASSERT_FALSE(a.Exists("C"));

  a.Select("C");
  server.FailWithStatus("/files/" + server.User().Find("C/f.txt")->id, "GET", 100);
  a.TrySync();
  server.ClearFaults();
  ASSERT_TRUE(a.Exists("C")) << "the folder was not put back";
  ASSERT_FALSE(a.Exists("C/f.txt")) << "the fetch that holds the choice back did not fail";
  a.Write("C/new.txt", "written into the folder put back");
  server.User().Move("C", "D");

  const PassResult result = a.TrySync();
  EXPECT_TRUE(result.Succeeded() && result.errors == 0) << result;
  b.Sync();
  a.Sync();
  EXPECT_EQ(a.Read("D/C/new.txt"), "written into the folder put back");
  EXPECT_EQ(a.Read("D/C/f.txt"), "in the folder chosen again");
  EXPECT_FALSE(a.Exists("C"));
  ExpectConverged(a, b, server);
  ExpectQuiet(a, server);
  ExpectQuiet(b, server);
}

}  // namespace
