// Streams of local files and the commit of finished downloads.
// Stub bodies: replaced by the folder/file operation work.

#include "foundation/Exceptions.h"
#include "localmodel/LocalFileHierarchy.h"

namespace ZEV {

// Answers the calls for file streams, hashes and finished downloads with
// MethodNotSupportedException as the whole of each body. Streams passed in are not read, progress
// listeners are not called and no temporary file is touched, so whatever the caller prepared is
// still its own to close or clean up after the throw.
FileInformation LocalFileHierarchy::UpdateFile(const FileInformation&, IInputStream*,
                                               unsigned long long, IProgressListener*) {
  throw MethodNotSupportedException();
}

FileInformation LocalFileHierarchy::CreateNewFile(const FolderInformation&, const std::wstring&,
                                                  const std::wstring&, IInputStream*,
                                                  unsigned long long, ZEV_TIMESTAMP,
                                                  ZEV_TIMESTAMP, IProgressListener*) {
  throw MethodNotSupportedException();
}

// No empty string stands in for a missing hash, so a caller cannot compare against one by mistake.
std::wstring LocalFileHierarchy::GetFileMD5Hash(const FileInformation&) {
  throw MethodNotSupportedException();
}

// Callers get an exception here and not a null pointer, so a null test alone does not cover this
// call.
boost::shared_ptr<IFileInputStream> LocalFileHierarchy::CreateInputStreamFromPath(
    const std::wstring&) {
  throw MethodNotSupportedException();
}

boost::shared_ptr<IFileInputStream> LocalFileHierarchy::CreateInputStreamFromFileInfo(
    const FileInformation&) {
  throw MethodNotSupportedException();
}

boost::shared_ptr<ITransactionedFileOutputStream> LocalFileHierarchy::CreateOutputStream(
    const FileInformation&, const FileInformation*, const FolderInformation*,
    const std::wstring&) {
  throw MethodNotSupportedException();
}

// The record pointer is taken by value: this call's share is released as the exception leaves,
// while the caller's own pointer stays valid.
std::wstring LocalFileHierarchy::FinalizeFileDownload(boost::shared_ptr<FileInformation>,
                                                      unsigned long long, const std::wstring&,
                                                      const std::wstring&, const std::wstring&,
                                                      ZEV_TIMESTAMP, ZEV_TIMESTAMP) {
  throw MethodNotSupportedException();
}

void LocalFileHierarchy::MoveTempFileToFinalPath(const std::wstring&, const std::wstring&) {
  throw MethodNotSupportedException();
}

void LocalFileHierarchy::CopyTempFileToFinalPath(const std::wstring&, const std::wstring&) {
  throw MethodNotSupportedException();
}

}  // namespace ZEV
