// File operations of the local hierarchy that change only the records (the
// LWV row and the ID map), for files the workspace folder does not hold or
// for actions of the file synchronisation's own.

#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "localdb/IGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/hierarchy/LocalFileHierarchyOpsSupport.h"
#include "localmodel/listing/ServerNameCheck.h"

namespace ZEV {

// Builds the row of a file known only from the server: name, size, capabilities and universal ID
// come from `serverFile`, the folder from `folder`. Nothing is written to disk. The returned
// record carries the sync ID that later calls must use to find the row.
FileInformation LocalFileHierarchy::SetNewFile(const FileInformation& serverFile,
                                               const FolderInformation& folder) {
  AutoPool pool;
  // The name becomes a path component once the folder is put on disk.
  InsistSafeItemName(serverFile.GetFileName(), L"SetNewFile");
  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  FileInformation record;
  record.SetFolderID(folder.GetFolderID());
  // Runs before the size and capabilities are set, so the server's values stand in the row
  // whatever this call changes in the record.
  MakeContentLess(record);
  record.SetFileName(serverFile.GetFileName());
  record.SetFileSize(serverFile.GetFileSize());
  record.SetCapabilities(serverFile.GetCapabilities());
  // The sync ID is made here; the ID inside `serverFile` is not taken over.
  record.SetFileID(IConfiguration::CreateGUID());
  record.SetFileUnivID(serverFile.GetFileUnivID());
  mLWVDatabase->CreateNewFile(record);
  // Row and placeholder mapping are written under one commit, since the new ID needs an entry in
  // both databases.
  WritePlaceholderMapping(*mIDDatabase, record.GetFileID());
  transactions.Commit();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] SetNewFile succeeded: " << &record);
  return record;
}

// The row is looked up by the ID of `localFile`; `serverFile` supplies just the new size. Name,
// folder and universal ID stay as recorded.
FileInformation LocalFileHierarchy::SetModifiedFile(const FileInformation& serverFile,
                                                    const FileInformation& localFile) {
  AutoPool pool;
  FileInformation record = RecordedFile(
      *this, localFile.GetFileID(), L"[LWV] Could not get file information for file: ", serverFile);
  MakeContentLess(record);
  record.SetFileSize(serverFile.GetFileSize());
  record.SetCapabilities(localFile.GetCapabilities());
  mLWVDatabase->UpdateFile(record);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] SetModifiedFile succeeded: " << &record);
  return record;
}

// Unlike Rename, this touches no disk file and stores `newName` as given, without SanitizeName or
// a search for a unique name. The row becomes content-less, with size and capabilities from
// `file`.
FileInformation LocalFileHierarchy::SetFileName(const FileInformation& file, std::wstring newName) {
  AutoPool pool;
  // The name becomes a path component once the folder is put on disk.
  InsistSafeItemName(newName, L"SetFileName");
  FileInformation record = RecordedFile(*this, file.GetFileID(),
                                        L"[LWV] Could not get file information for file: ", file);
  MakeContentLess(record);
  record.SetFileSize(file.GetFileSize());
  record.SetCapabilities(file.GetCapabilities());
  record.SetFileName(newName);
  mLWVDatabase->UpdateFile(record);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] SetFileName succeeded: " << &record);
  return record;
}

FileInformation LocalFileHierarchy::SetFileParent(const FileInformation& file,
                                                  const FolderInformation& folder) {
  AutoPool pool;
  FileInformation record = RecordedFile(*this, file.GetFileID(),
                                        L"[LWV] Could not get file information for file ", file);
  // Only the folder ID changes. MakeContentLess is not called, so the record keeps its content
  // state.
  record.SetFolderID(folder.GetFolderID());
  mLWVDatabase->UpdateFile(record);
  return record;
}

FileInformation LocalFileHierarchy::SetCapabilities(const FileInformation& file,
                                                    std::uint32_t capabilities) {
  FileInformation record =
      RecordedFile(*this, file.GetFileID(),
                   L"[LWV] SetCapabilities. Could not get LWV file information for file: ", file);
  // Replaces the recorded value instead of merging bits: 5 recorded and 2 passed gives 2, not 7.
  record.SetCapabilities(capabilities);
  mLWVDatabase->UpdateFile(record);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"[LWV] SetCapabilities succeeded: " << &record);
  return record;
}

void LocalFileHierarchy::SetFileDeleted(const FileInformation& file) {
  AutoPool pool;
  // The qualified name calls this class's own ForgetFile, even if a derived class overrides it.
  LocalFileHierarchy::ForgetFile(file);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] SetFileDeleted succeeded: " << &file);
}

// Drops the row and the ID mapping under one commit, as Delete does, but without looking at the
// disk: a file at the path stays there.
void LocalFileHierarchy::ForgetFile(const FileInformation& file) {
  LocalOpTransactions transactions(mLWVDatabase.get(), mIDDatabase.get());
  mLWVDatabase->RemoveFile(file.GetFileID());
  RemoveID(file.GetFileID());
  transactions.Commit();
}

}  // namespace ZEV
