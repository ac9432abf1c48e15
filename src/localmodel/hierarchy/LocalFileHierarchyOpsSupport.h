#pragma once

// Helpers shared by the disk operations of the local hierarchy
// (LocalFileHierarchyFolderOps*.cpp, LocalFileHierarchyFileOps*.cpp) and its
// reconciliation. Used on the thread that uses the hierarchy.

#include <string>

#include "localdb/DatabaseTransaction.h"

namespace ZEV {

class FileInformation;
class FolderInformation;
class IAbortOperationCheck;
class IGUIDMapDatabase;
class ITransactionalDatabase;
class LocalFileHierarchy;

// The pair of transactions of an operation that writes both local databases:
// LWV first, then the ID map, each joining one already open; Commit commits
// them in that order. Leaving the scope uncommitted rolls back what they
// began.
class LocalOpTransactions {
 public:
  LocalOpTransactions(ITransactionalDatabase* lwv, ITransactionalDatabase* ids)
      : mLWV(lwv), mIDs(ids) {}
  void Commit() {
    mLWV.Commit();
    mIDs.Commit();
  }

 private:
  DatabaseTransaction mLWV;
  DatabaseTransaction mIDs;
};

// Sets a flag for its scope and gives the old value back on every way out.
class ScopedFlag {
 public:
  ScopedFlag(bool& flag, bool value) : mFlag(flag), mSaved(flag) { mFlag = value; }
  ~ScopedFlag() { mFlag = mSaved; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& mFlag;
  bool mSaved;
};

// Throws OperationAbortedException once the check, where there is one,
// answers aborted.
void CheckAborted(IAbortOperationCheck* abortCheck);

// True for a folder itself, not a symbolic link to one.
bool IsRealFolder(const std::wstring& path);

// Keeps the sync ID reserved while no item on disk resolves to it: the row's
// file object ID and ID path become fresh identifiers.
void WritePlaceholderMapping(IGUIDMapDatabase& ids, const std::wstring& syncID);

// The record of a file the workspace folder does not hold: times 0, content
// version "0".
void MakeContentLess(FileInformation& file);
bool IsContentLess(const FileInformation& file);

// The LWV row of the sync ID; when there is none, logs the text followed by
// `shown` at level 2 and throws FileNotFoundException.
FileInformation RecordedFile(LocalFileHierarchy& hierarchy, const std::wstring& fileID,
                             const wchar_t* missingRowText, const FileInformation& shown);

// True when both paths name one item on disk: a change of letter case only
// on a file system that ignores case.
bool IsSameDiskItem(const std::wstring& a, const std::wstring& b);

// The sync ID the ID map ties the item at the path to; empty when the map does not hold it.
// Reads the disk and the ID map and writes nothing.
std::wstring MappedSyncID(LocalFileHierarchy& hierarchy, const std::wstring& path);

// True when the file at the path is still the one the LWV row records, as the
// last reconciliation saw it: the ID map ties its file object to the row's
// sync ID, and its size and modification time give the row's content
// version. Otherwise false, with the reason in `why`. Reads the disk and the
// ID map and writes nothing.
bool IsRecordedFileUnchanged(LocalFileHierarchy& hierarchy, const FileInformation& recorded,
                             const std::wstring& path, std::wstring& why);

// What deleting the folder tree at the path would destroy that the LWV does
// not record as it stands on disk. `recorded` is the folder's LWV row.
enum class UnrecordedContent {
  kNone,
  // Only items the agent never synchronises: hidden items, names that are not
  // UTF-8, symbolic links and special files.
  kNeverSynchronised,
  // A file or folder the agent synchronises that has no row, or a file
  // changed since the last reconciliation: the next pass takes it up.
  kPendingChange,
};
UnrecordedContent FindUnrecordedContent(LocalFileHierarchy& hierarchy,
                                        const FolderInformation& recorded,
                                        const std::wstring& path);

}  // namespace ZEV
