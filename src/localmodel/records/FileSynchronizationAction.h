#pragma once

#include <cstdint>

namespace ZEV {

// The actions that the file synchronisation decides for one file, as bits of
// an unsigned 64-bit set; 0 means no action. The transfers also store single
// bits as 32-bit values in their job and error rows, so the values are fixed.
enum EFileSynchronizationAction : std::uint32_t {
  FSA_DownloadNewFile = 0x1,
  FSA_DownloadModifiedFile = 0x2,
  FSA_UploadNewFile = 0x4,
  FSA_UploadModifiedFile = 0x8,
  FSA_UploadDownloadNewConflict = 0x10,
  FSA_UploadDownloadExistingConflict = 0x20,
  FSA_DeleteLocalFile = 0x40,
  FSA_DeleteRemoteFile = 0x80,
  FSA_MoveLocalFile = 0x100,
  FSA_MoveRemoteFile = 0x200,
  FSA_RenameLocalFile = 0x400,
  FSA_RenameRemoteFile = 0x800,
  FSA_SetCapabilitiesLocalFile = 0x1000,
  FSA_SelectiveSyncFileDownload = 0x2000,
  FSA_SelectiveSyncFileDelete = 0x4000,
  FSA_SelectiveSyncFileSetParent = 0x8000,
  FSA_RedownloadFile = 0x10000,
  FSA_SetFileLocalContent = 0x20000,
  FSA_MoveReadOnlyFileBack = 0x40000,
  FSA_SyncDBFileRemove = 0x80000,
  FSA_MoveLocalContentFile = 0x100000,
  FSA_SetLocalFileSyncable = 0x200000,
};

}  // namespace ZEV
