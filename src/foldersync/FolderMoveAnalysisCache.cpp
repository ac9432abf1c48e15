// Move detection for the folder analysis: the two halves of a folder moved on
// one side (its old place, where that side's state vanished, and its new
// place, where it is new) are joined into one record by the folder's ID on
// that side; a moved folder's subtree, walked once under each parent, is
// joined the same way.

#include <map>
#include <string>

#include "foldersync/FolderRecordMerge.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

namespace {

using FolderPtr = FolderSynchronizationDelegate::FolderPtr;
using FolderMap = std::map<std::wstring, FolderPtr>;

struct FolderMaps {
  FolderMap& local;
  FolderMap& remote;
};

// The entries under which absorbed was entered name survivor instead: a
// record entered by one stage and joined into another by the next would
// otherwise stay behind as a stale half, which a later half of the same
// folder would join and bring back into the tree as a second record.
void Repoint(FolderMap& map, const FolderCheckpoint& side, const FolderPtr& absorbed,
             const FolderPtr& survivor) {
  for (const FolderInformation* state : {side.GetLastFolder(), side.GetCurrentFolder()}) {
    if (state == nullptr) {
      continue;
    }
    const auto found = map.find(state->GetFolderID());
    if (found != map.end() && found->second == absorbed) {
      found->second = survivor;
    }
  }
}

// Joins result into the record already in the side's map under the side's
// folder ID, or enters result there; true when it joined.
bool JoinOrEnter(const FolderMaps& maps, bool local, FolderPtr& result, const wchar_t* text) {
  FolderMap& map = local ? maps.local : maps.remote;
  const std::wstring id = FolderSynchronizationDelegate::FolderMoveAnalysisCache::GetFolderID(
      local ? result->LocalCheckpoint : result->RemoteCheckpoint);
  const auto found = map.find(id);
  if (found == map.end()) {
    map.emplace(id, result);
    return false;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               text << std::endl
                    << L"Existing folder:" << std::endl
                    << found->second << L"with subfolder:" << std::endl
                    << result);
  const FolderPtr absorbed = result;
  result = MergeFolders(found->second, result);
  if (result != absorbed) {
    Repoint(maps.local, absorbed->LocalCheckpoint, absorbed, result);
    Repoint(maps.remote, absorbed->RemoteCheckpoint, absorbed, result);
  }
  return true;
}

bool NewOrDeleted(const FolderCheckpoint& side) { return side.IsNew() || side.IsDeleted(); }

bool ChangedInPlaceOrExistence(const FolderCheckpoint& side) {
  return side.IsMoved() || side.IsNew() || side.IsDeleted();
}

// Runs one stage; a failure is logged with the stage's context and the
// record as it stands, and the analysis goes on with the next stage.
template <class Stage>
void Guarded(const char* signature, const wchar_t* context, const FolderPtr& result, Stage stage) {
  try {
    stage();
  } catch (const ApplicationException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Exception in " << signature << L": " << e << L". " << context << result);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Exception in " << signature << L": " << e << L". " << context << result);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Exception of unknown type in " << signature << context << result);
  }
}

}  // namespace

FolderSynchronizationDelegate::FolderPtr
FolderSynchronizationDelegate::FolderMoveAnalysisCache::AnalyzePotentialMove(FolderPtr folder,
                                                                             bool localParentMoved,
                                                                             bool serverParentMoved,
                                                                             bool& mergedByMove) {
  const char* const signature = __PRETTY_FUNCTION__;
  const FolderMaps maps{LocalFolderMap, RemoteFolderMap};
  FolderPtr result = folder;

  // Moved explicitly: new on one side here, gone from that side elsewhere.
  Guarded(signature, L"Caught exception analyzing local folder moves", result, [&] {
    if (NewOrDeleted(result->LocalCheckpoint)) {
      JoinOrEnter(maps, true, result, L"Local moved folder detected. Merging folders by name: ");
    }
  });
  Guarded(signature, L"Caught exception analyzing remote folder moves", result, [&] {
    if (NewOrDeleted(result->RemoteCheckpoint)) {
      JoinOrEnter(maps, false, result, L"Remote moved folder detected. Merging folders by name: ");
    }
  });

  // Only folders unchanged in existence and place on both sides can have
  // moved along with an ancestor.
  if (ChangedInPlaceOrExistence(result->LocalCheckpoint) ||
      ChangedInPlaceOrExistence(result->RemoteCheckpoint)) {
    return result;
  }

  Guarded(signature, L"Caught exception analyzing implicit local folder moves", result, [&] {
    if (localParentMoved &&
        JoinOrEnter(maps, true, result,
                    L"Local implicit moved folder detected (parent moved). Merging folders by "
                    L"name: ")) {
      mergedByMove = true;
    }
  });
  Guarded(signature, L"Caught exception analyzing implicit remote folder moves", result, [&] {
    if (serverParentMoved &&
        JoinOrEnter(maps, false, result,
                    L"Remote implicit moved folder detected (parent moved). Merging folders by "
                    L"name: ")) {
      mergedByMove = true;
    }
  });
  return result;
}

}  // namespace ZEV
