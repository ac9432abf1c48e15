#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "windows/selectivesync/SelectiveSyncTreeNodeData.h"

namespace ZEV {

// The selective-sync window's tri-state tree as plain operations over the node tree: building
// it from the folder records, the click on a check box, the downward pass (a clicked node
// imposes its state on its descendants), the upward pass (a folder shows whether all, some or
// none of its subfolders are on) and the commit of every state into its record.
//
// A folder's record is de-selected only by a click on the folder or on an ancestor: a selected
// folder none of whose subfolders is on shows mixed and stays selected through every later
// pass, so confirming never removes the local copy of a folder the user did not touch.
//
// Thread contract: none; main thread.
class SelectiveSyncTree {
 public:
  typedef SelectiveSyncTreeNodeData::Ptr NodePtr;
  typedef std::vector<NodePtr> Roots;

  // A node for the record and, below it, one for every child record, children sorted by name
  // (ascending, case-insensitive).
  static NodePtr processDataChild(const boost::shared_ptr<SyncSelectFolderInfo>& record);

  // A click on the node's check box: on goes off, off goes on, mixed goes off. The node is
  // marked as clicked, so that the next downward pass pushes the state to its descendants.
  static void click(SelectiveSyncTreeNodeData& node);

  // Downward pass: every node marked updated imposes its state on all its descendants, which
  // become user-selected; the marks are cleared.
  static void processUpdatedForChildSelection(const Roots& roots);
  static void processChildNode(SelectiveSyncTreeNodeData& node, bool selection, bool apply);

  // Upward pass: a folder whose subfolders are all on is on; one with some on or any mixed is
  // mixed; a selected or mixed folder with none on stays mixed (and selected); an unselected
  // folder with none on, and a folder without subfolders, keep their state. Returns the
  // node's new state.
  static void processDataForMixedState(const Roots& roots);
  static int processNodes(SelectiveSyncTreeNodeData& node);

  // Writes every node's present state into its record, in pre-order.
  static void buildSelectedFolderSet(const Roots& roots);

  // Every node on and user-selected (the all-folders choice).
  static void selectAllFolders(const Roots& roots);

  // The node's path from the top: names joined by "/".
  static std::wstring folderPath(const SelectiveSyncTreeNodeData& node);
};

}  // namespace ZEV
