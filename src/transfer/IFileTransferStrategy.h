#pragma once

#include <cstddef>

#include "events/IFileSynchronizationStatusListener.h"
#include "localdb/records/FileInformation.h"
#include "localdb/records/FolderInformation.h"
#include "localmodel/streams/IProgressListener.h"

namespace ZEV {

// Moves one file's contents between the workspace and the server for a
// synchronisation pass. A status listener too, so that it can tidy up when a
// pass completes. The progress listener is borrowed and may be null.
//
// Thread contract: every operation runs on the caller's thread (the
// synchronisation thread); an object is used by one thread at a time.
class IFileTransferStrategy : public IFileSynchronizationStatusListener {
 public:
  ~IFileTransferStrategy() override = default;

  virtual FileInformation UploadNewFile(const FileInformation& file,
                                        const FolderInformation& serverFolder,
                                        IProgressListener* listener) = 0;
  virtual FileInformation UploadUpdatedFile(const FileInformation& file,
                                            const FileInformation& serverFile,
                                            IProgressListener* listener) = 0;
  virtual FileInformation DownloadNewFile(const FileInformation& serverFile,
                                          const FolderInformation& localFolder,
                                          IProgressListener* listener) = 0;
  virtual FileInformation DownloadUpdatedFile(const FileInformation& serverFile,
                                              const FileInformation& localFile,
                                              IProgressListener* listener) = 0;
  // A hint that the walk is about to download this revision: its bytes may be fetched ahead, on
  // another connection, while the walk completes the files before it. The download itself goes
  // on as ever, whether it uses them or not. `group` is the walk's index of the folder the file
  // belongs to (see DiscardPrefetchesThrough). False when no more fetches can be taken on now.
  virtual bool PrefetchDownload(const FileInformation& serverFile, std::size_t group) = 0;
  // A hint that the walk is about to upload this version of the local file, as a new file into
  // serverFolder or over serverFile (the other one null; the revision the upload replaces):
  // its bytes may be sent ahead, on another connection, and only finalised by the upload itself.
  // With finaliseAhead (an upload that nothing in the walk can turn into another action: a new
  // file, or a changed file whose server revision is still the one last synchronised) the
  // server file may be made or updated ahead too; the upload then only records it. A walk that
  // ends up not uploading this version deletes a new file made ahead again, and leaves an update
  // made ahead, of this version's bytes, to the next pass, which pairs it. `group` as for
  // downloads. False when no more sends can be taken on now.
  virtual bool PrefetchUpload(const FileInformation& localFile,
                              const FolderInformation* serverFolder,
                              const FileInformation* serverFile, bool finaliseAhead,
                              std::size_t group) = 0;
  // The walk gave every file of the groups up to `group` its turn: what was fetched or sent
  // ahead for them and not used was not wanted and goes (a send with its job and copy); what
  // was made ahead for later groups goes on.
  virtual void DiscardPrefetchesThrough(std::size_t group) = 0;
  // Gives up every fetch or send made ahead that no transfer has used. After a walk that gave
  // every file its turn, an untaken send was not wanted and goes with its job and copy;
  // otherwise a send that got its upload slot stays a resume job, which the file's next upload
  // goes on with.
  virtual void DiscardPrefetches(bool walkedEveryFile) = 0;
  // The file was found to hold the same content as its counterpart, so neither side needs its
  // bytes: a stored transfer job of it (one a pass killed after the server took the batch left
  // behind) goes with its private copy, which no transfer would come to resume.
  virtual void ForgetTransfer(const std::wstring& fileID) = 0;
  virtual void ResetFileTracking() = 0;
  virtual void ResetFileResuming() = 0;
  virtual void ResetFileSkipping() = 0;
};

}  // namespace ZEV
