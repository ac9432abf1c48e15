#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/IFileHierarchyChangeListener.h"
#include "localdb/records/FileInformation.h"
#include "localmodel/hierarchy/IFolderHierarchy.h"
#include "localmodel/records/Timestamp.h"
#include "localmodel/streams/IInputStream.h"
#include "localmodel/streams/IProgressListener.h"

namespace ZEV {

class ITransactionalDatabase;

// Folders and files of one synchronisation side, as the file synchronisation
// sees it. All operations here are pure.
class IFileHierarchy : public IFolderHierarchy {
 public:
  // The databases that hold this side's records, for callers that commit the records of
  // several operations together (BatchedCommits, the local side's only) or that check whether
  // the records moved on (PassMemoryFile); empty where there are none.
  virtual std::vector<ITransactionalDatabase*> GetRecordDatabases() { return {}; }

  virtual void GetFiles(const FolderInformation& folder, std::vector<FileInformation>& files) = 0;
  // Replaces a file's content with the stream's bytes.
  virtual FileInformation UpdateFile(const FileInformation& file, IInputStream* input,
                                     unsigned long long size, IProgressListener* progress) = 0;
  virtual FileInformation CreateNewFile(const FolderInformation& folder, const std::wstring& name,
                                        const std::wstring& universalID, IInputStream* input,
                                        unsigned long long size, ZEV_TIMESTAMP creationTime,
                                        ZEV_TIMESTAMP modificationTime,
                                        IProgressListener* progress) = 0;
  virtual FileInformation Rename(const FileInformation& file, const std::wstring& newName) = 0;
  virtual FileInformation Move(const FileInformation& file, const FolderInformation& newFolder) = 0;
  virtual void Delete(const FileInformation& file) = 0;
  // Bit 0 is "ESIGN"; other bits are not kept.
  virtual FileInformation SetCapabilities(const FileInformation& file,
                                          std::uint32_t capabilities) = 0;
  virtual bool IsFileBusy(const FileInformation& file) = 0;
  // MD5 of the content, 32 lower-case hexadecimal digits.
  virtual std::wstring GetFileMD5Hash(const FileInformation& file) = 0;
  // Listeners are borrowed; they are told on the watcher's thread.
  virtual void AddFileChangeListener(IFileHierarchyChangeListener* listener) = 0;
  virtual void RemoveFileChangeListener(IFileHierarchyChangeListener* listener) = 0;
};

}  // namespace ZEV
