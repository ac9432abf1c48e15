#pragma once

#include <string>
#include <vector>

namespace ZEV {

class ILocalFileHierarchy;

// Scoped guard around one local disk change: unlocks the unbroken run of
// read-only folders (by their LWV rows) from the given folder upward, so the
// change can be made inside them, and locks them again when it goes out of
// scope, on the normal way out and by exception alike.
//
// A folder that is not read-only gives an empty chain, even below read-only
// folders. The walk stops at the workspace root. Locking and unlocking are
// the write bits of the file-system layer; their failures are ignored, so
// relocking a folder that the change moved or deleted does nothing.
//
// Made and dropped on one thread, the one that uses the hierarchy.
class ReadOnlyFolderChainHandler {
 public:
  // Starts at the lowest folder of the path that exists (a change may create
  // the missing ones) and looks each folder up with
  // GetFolderInformationForPath, which may record a folder the LWV does not
  // know yet, or throw FileNotFoundException; nothing is unlocked then.
  ReadOnlyFolderChainHandler(std::wstring lowestFolderPath, ILocalFileHierarchy& hierarchy);
  ~ReadOnlyFolderChainHandler();
  ReadOnlyFolderChainHandler(const ReadOnlyFolderChainHandler&) = delete;
  ReadOnlyFolderChainHandler& operator=(const ReadOnlyFolderChainHandler&) = delete;

  // The read-only folders, lowest first.
  const std::vector<std::wstring>& Chain() const { return mChain; }

 private:
  void BuildFolderLockList(const std::wstring& lowestFolderPath, ILocalFileHierarchy& hierarchy);
  void UnlockFolderHierarchy();
  void RelockFolderHierarchy();

  std::vector<std::wstring> mChain;
};

}  // namespace ZEV
