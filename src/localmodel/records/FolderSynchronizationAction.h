#pragma once

#include <cstdint>

namespace ZEV {

// The actions that the folder synchronisation decides for one folder, as bits
// of an unsigned 64-bit set. The values are fixed: the printed names follow
// them in increasing bit order.
enum EFolderSynchronizationAction : std::uint64_t {
  FSA_TakeNoFolderAction = 0x0,
  FSA_CreateLocalFolder = 0x1,
  FSA_CreateRemoteFolder = 0x2,
  FSA_DeleteLocalFolder = 0x4,
  FSA_DeleteRemoteFolder = 0x8,
  FSA_MoveLocalFolder = 0x10,
  FSA_MoveRemoteFolder = 0x20,
  FSA_RenameLocalFolder = 0x40,
  FSA_RenameRemoteFolder = 0x80,
  FSA_LocalFolderMetaChange = 0x100,
  FSA_SelectiveSyncCreate = 0x200,
  FSA_SelectiveSyncDelete = 0x400,
  FSA_SelectiveSyncCreateCommit = 0x800,
  FSA_SelectiveSyncSetFolderParent = 0x1000,
  FSA_SelectiveSyncCoersion = 0x2000,
  FSA_MoveReadOnlyFolderBack = 0x4000,
  FSA_SetFolderLocalContent = 0x8000,
  FSA_SetFolderSyncable = 0x10000,
  FSA_RemoveLocalContentFolder = 0x20000,
  FSA_MoveLocalContentFolder = 0x40000,
  FSA_SelectiveSyncSetNewFolder = 0x80000,
  FSA_CorrelateFolders = 0x80000000,
};

}  // namespace ZEV
