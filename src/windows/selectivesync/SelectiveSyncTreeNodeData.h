#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "serverapi/localview/SyncSelectFolderInfo.h"

namespace ZEV {

// One folder of the selective-sync window's tree: the folder record it wraps, the check state
// shown (1 on, 0 off, -1 mixed), whether the user's click put it on, and whether its state
// must still be pushed down to its descendants. Every state change is written into the record
// at once (a mixed folder counts as selected), so confirming hands over the same records.
//
// Thread contract: none; main thread, like the record tree it wraps.
class SelectiveSyncTreeNodeData {
 public:
  typedef boost::shared_ptr<SelectiveSyncTreeNodeData> Ptr;

  static Ptr selectiveSyncTreeNodeDataFromTreeSource(
      const boost::shared_ptr<SyncSelectFolderInfo>& record);

  // Stores the record; the state follows its selection.
  void setData(const boost::shared_ptr<SyncSelectFolderInfo>& record);
  const boost::shared_ptr<SyncSelectFolderInfo>& data() const { return mData; }

  int selected() const { return mSelected; }
  // Writes (state != 0) into the record and keeps the state.
  void setSelected(int state);
  bool userSelected() const { return mUserSelected; }
  void setUserSelected(bool on) { mUserSelected = on; }
  bool updated() const { return mUpdated; }
  void setUpdated(bool on) { mUpdated = on; }

  std::wstring name() const { return mData->FolderName(); }
  bool shared() const { return mData->IsShared(); }
  bool readOnly() const { return mData->IsReadOnly(); }
  bool isLocal() const { return mData->IsLocal(); }
  // Local-only content in or below the folder; never for the root.
  bool hasLocal() const;

  // The tree: children sorted by name, and the parent (empty for the top).
  std::vector<Ptr>& children() { return mChildren; }
  const std::vector<Ptr>& children() const { return mChildren; }
  SelectiveSyncTreeNodeData* parent() const { return mParent; }
  void addChild(const Ptr& child);

 private:
  boost::shared_ptr<SyncSelectFolderInfo> mData;
  int mSelected = 0;
  bool mUserSelected = false;
  bool mUpdated = false;
  std::vector<Ptr> mChildren;
  SelectiveSyncTreeNodeData* mParent = nullptr;
};

}  // namespace ZEV
