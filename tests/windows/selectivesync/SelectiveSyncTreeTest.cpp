// The folder choice's tri-state tree as plain operations: a tree of folder records is built
// into nodes and settled, clicks run the passes as the window does after each check-box
// change, and the states and records are read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/selectivesync/FolderTreeText.h"
#include "windows/selectivesync/SelectiveSyncTree.h"

namespace {

using ZEV::SelectiveSyncTree;
using ZEV::SelectiveSyncTreeNodeData;

// Searches depth first, a parent before its subfolders, and returns the first match, so folder
// names must be unique within a test tree. The pointer belongs to the tree and lasts only as long
// as its roots do.
SelectiveSyncTreeNodeData* Find(SelectiveSyncTreeNodeData& node, const std::string& name) {
  if (ZEV::WideToUTF8(node.name()) == name) {
    return &node;
  }
  for (const auto& child : node.children()) {
    if (SelectiveSyncTreeNodeData* found = Find(*child, name)) {
      return found;
    }
  }
  return nullptr;
}

// What the window does when it is given a tree and after each check-box change.
void Settle(const SelectiveSyncTree::Roots& roots) {
  // The expected states in the rows are those after all three passes in this order, so a click
  // without them would be compared too early.
  SelectiveSyncTree::processUpdatedForChildSelection(roots);
  SelectiveSyncTree::processDataForMixedState(roots);
  SelectiveSyncTree::buildSelectedFolderSet(roots);
}

// Clicks are folder names applied in order, and naming a folder twice clicks it twice. An empty
// list checks what building and settling alone give.
struct Row {
  const char* what;
  const char* tree;
  std::vector<std::string> clicks;
  const char* states;  // after the clicks, as ZEVTest::States writes them
};

// In the expected text 1 is on, 0 off and -1 mixed, and the sign after it is the record's own
// selection. A mixed folder carries +, so "A=-1+ a1=0- a2=0-" is a folder that is synced itself
// while neither of its subfolders is.
TEST(SelectiveSyncTreeTest, ClicksAndPassesGiveTheseStatesAndRecords) {
  // Turning a subfolder on and off again need not restore its parent. In the third row C starts
  // unselected; the first click on c1 turns C on, as its only subfolder is now selected, and the
  // second leaves C mixed and selected, "C=-1+ c1=0-", rather than off.
  const Row rows[] = {
      {"a selected folder with no selected subfolder is mixed and stays selected",
       "W+ (A+ (a1- a2-) B+ (b1+))", {}, "W=-1+ A=-1+ a1=0- a2=0- B=1+ b1=1+"},
      {"... also after a click elsewhere in the tree", "W+ (A+ (a1- a2-) B+ (b1+))", {"b1"},
       "W=-1+ A=-1+ a1=0- a2=0- B=-1+ b1=0-"},
      {"... and after several", "W+ (A+ (a1- a2-) B+ (b1+) C- (c1-))", {"b1", "c1", "c1"},
       "W=-1+ A=-1+ a1=0- a2=0- B=-1+ b1=0- C=-1+ c1=0-"},
      {"a mixed folder whose only selected subfolder is turned off stays mixed and selected",
       "W+ (A+ (a1+ a2-))", {"a1"}, "W=-1+ A=-1+ a1=0- a2=0-"},
      {"an unselected folder whose subfolders are all selected becomes on", "W+ (A- (a1+ a2+))",
       {}, "W=1+ A=1+ a1=1+ a2=1+"},
      {"clicking a mixed folder turns it and its subtree off", "W+ (A+ (a1+ a2- (x-)))", {"A"},
       "W=-1+ A=0- a1=0- a2=0- x=0-"},
      {"clicking an off folder turns it and its subtree on", "W+ (A- (a1- a2- (x-)) B+)", {"A"},
       "W=1+ A=1+ a1=1+ a2=1+ x=1+ B=1+"},
      {"one of several subfolders off shows the parent mixed and selected",
       "W+ (A+ (a1+ a2+ a3+))", {"a2"}, "W=-1+ A=-1+ a1=1+ a2=0- a3=1+"},
      {"turning it on again makes the parent on", "W+ (A+ (a1+ a2+ a3+))", {"a2", "a2"},
       "W=1+ A=1+ a1=1+ a2=1+ a3=1+"},
      {"a selected root without subfolders keeps its state", "W+", {}, "W=1+"},
      {"an unselected root without subfolders keeps its state", "W-", {}, "W=0-"},
      {"a clicked folder without subfolders toggles", "W- (A-)", {"A"}, "W=1+ A=1+"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto records = ZEVTest::FolderTree(row.tree);
    const SelectiveSyncTree::Roots roots{SelectiveSyncTree::processDataChild(records)};
    Settle(roots);
    for (const std::string& name : row.clicks) {
      SelectiveSyncTreeNodeData* node = Find(*roots.front(), name);
      // A misspelled name in a row stops the test here, before the null node is dereferenced.
      ASSERT_NE(nullptr, node) << name;
      SelectiveSyncTree::click(*node);
      Settle(roots);
    }
    EXPECT_EQ(row.states, ZEVTest::States(*roots.front()));
  }
}

TEST(SelectiveSyncTreeTest, SelectAllTurnsEveryFolderOnWhateverItShowed) {
  const auto records = ZEVTest::FolderTree("W+ (A+ (a1- a2-) B- (b1- (x-)))");
  const SelectiveSyncTree::Roots roots{SelectiveSyncTree::processDataChild(records)};
  // Settling first makes A mixed and leaves B off, so selecting all starts from both kinds of
  // folder. A click on the mixed A would turn it off instead.
  Settle(roots);
  SelectiveSyncTree::selectAllFolders(roots);
  SelectiveSyncTree::buildSelectedFolderSet(roots);
  // This reads the records the tree was built from, not the nodes, to show that the selection
  // reached them.
  EXPECT_EQ("W+ A+ a1+ a2+ B+ b1+ x+", ZEVTest::Records(*records));
}

TEST(SelectiveSyncTreeTest, ChildrenAreSortedByNameIgnoringCaseAndPathsJoinNames) {
  const auto records = ZEVTest::FolderTree("W+ (b+ Alpha+ (z+ Y+) a+ C+)");
  const auto root = SelectiveSyncTree::processDataChild(records);
  std::vector<std::string> names;
  for (const auto& child : root->children()) {
    names.push_back(ZEV::WideToUTF8(child->name()));
  }
  // A plain byte order would put the capitals first and give Alpha, C, a, b.
  EXPECT_EQ((std::vector<std::string>{"a", "Alpha", "b", "C"}), names);
  // Indexes follow the sorted order: child 1 of the root is Alpha, and its child 0 is Y, which
  // sorts before z. The path starts with the root's name and has no leading slash.
  EXPECT_EQ(L"W/Alpha/Y", SelectiveSyncTree::folderPath(*root->children()[1]->children()[0]));
}

}  // namespace
