#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "localdb/records/FileInformation.h"
#include "localmodel/records/Timestamp.h"
#include "localmodel/streams/ITransactionedFileOutputStream.h"
#include "localmodel/streams/LocalFileOutputStream.h"

namespace ZEV {

class ILocalFileHierarchy;

// The target of a download or a local copy: bytes go to a temporary file,
// and Close() hands that file to the local hierarchy, which checks it and
// puts it into place at the final path (FinalizeFileDownload). Until then the
// final path is never touched.
//
// The stream is open while it holds its temporary stream and leaves that state
// exactly once: by Close (committed, or failed while committing; the
// temporary file is the hierarchy's from then on), by Abort (the temporary
// file is deleted), by CloseForResume (the temporary file stays for a later
// attempt), or by destruction while open (as Abort).
//
// Used by one thread at a time (the synchronisation thread); no locking. The
// hierarchy outlives the stream unless the stream keeps it alive itself.
class TransactionedFileOutputStream : public ITransactionedFileOutputStream {
 public:
  // `existingRecord` is the record of the local file that the new content
  // replaces (copied; null for a new file). An expected size of 0 turns the
  // size check of the commit off.
  TransactionedFileOutputStream(const std::wstring& finalPath, std::uint64_t expectedSize,
                                ILocalFileHierarchy* hierarchy,
                                boost::shared_ptr<LocalFileOutputStream> tempStream,
                                const FileInformation* existingRecord,
                                const std::wstring& universalID, ZEV_TIMESTAMP creationTime,
                                ZEV_TIMESTAMP modificationTime);
  // As above, keeping the hierarchy alive for the stream's lifetime.
  TransactionedFileOutputStream(const std::wstring& finalPath, std::uint64_t expectedSize,
                                boost::shared_ptr<ILocalFileHierarchy> hierarchy,
                                boost::shared_ptr<LocalFileOutputStream> tempStream,
                                const FileInformation* existingRecord,
                                const std::wstring& universalID, ZEV_TIMESTAMP creationTime,
                                ZEV_TIMESTAMP modificationTime);
  // Aborts a stream that is still open: its temporary file is deleted.
  ~TransactionedFileOutputStream() override;
  TransactionedFileOutputStream(const TransactionedFileOutputStream&) = delete;
  TransactionedFileOutputStream& operator=(const TransactionedFileOutputStream&) = delete;

  // Writes into the temporary file. Not open: logs and throws
  // LocalFileIOException(1).
  size_t Write(const void* data, size_t length) override;
  // The MD5 (hexadecimal) the content must have to be put into place; empty
  // (the default) checks none.
  void SetExpectedMD5(const std::wstring& md5) { expectedMD5_ = md5; }
  void SetTempFileContentMD5(const std::wstring& md5) override { contentMD5_ = md5; }
  // Closes the temporary file and has the hierarchy put it into place; the
  // stream is closed afterwards whatever the outcome, and the final path is
  // the one the hierarchy used. A file of the expected size whose MD5 differs
  // from the expected one is deleted and UnexpectedFileContentException
  // thrown. Exceptions of the commit pass unchanged. Not open: logs and throws
  // LocalFileIOException(1).
  void Close() override;
  // Closes and deletes the temporary file; nothing when not open.
  void Abort() override;
  // The size on disk of the temporary file (0 when nothing is there): the
  // bytes written so far. Not open: throws as GetTempFilePath.
  std::uint64_t GetCurrentFileSize() override;
  // Closes the temporary file and keeps it; nothing when not open.
  void CloseForResume() override;
  // Where the next Write lands in the temporary file. Called while open.
  void SetWriteOffset(std::uint64_t offset) override;
  // The final path; after a successful Close, the path the file was put at.
  std::wstring GetFinalFilePath() const override;
  // The temporary file. Not open: logs and throws LocalFileIOException(1),
  // so callers that need it after closing read it before.
  std::wstring GetTempFilePath() const override;

 private:
  std::wstring finalPath_;
  boost::shared_ptr<LocalFileOutputStream> tempStream_;  // null once not open
  const std::uint64_t expectedSize_;
  std::wstring expectedMD5_;
  std::wstring contentMD5_;  // of the temporary file's bytes, when known without reading them
  boost::shared_ptr<FileInformation> existingRecord_;
  ILocalFileHierarchy* hierarchy_;
  const std::wstring universalID_;
  const ZEV_TIMESTAMP creationTime_;
  const ZEV_TIMESTAMP modificationTime_;
  boost::shared_ptr<ILocalFileHierarchy> owningHierarchy_;
};

}  // namespace ZEV
