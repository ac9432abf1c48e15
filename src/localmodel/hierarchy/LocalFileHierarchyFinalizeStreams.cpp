// Byte streams of local files: upload sources, download targets, whole-file
// writes through the download commit, and the MD5 of a local file.

#include <boost/make_shared.hpp>

#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/listing/ServerNameCheck.h"
#include "localmodel/streams/DownloadTempFile.h"
#include "localmodel/streams/LinuxLocalFileInputStream.h"
#include "localmodel/streams/StreamFunctions.h"
#include "localmodel/streams/TransactionedFileOutputStream.h"

namespace ZEV {
namespace {

// The path of a new file in a folder, for a name that may come from the
// server: it must stay one component below the folder.
std::wstring NewFilePath(LocalFileHierarchy& hierarchy, const std::wstring& root,
                         const FolderInformation& folder, const std::wstring& name,
                         const wchar_t* operation) {
  const std::wstring sanitized = hierarchy.SanitizeName(name);
  InsistSafeItemName(sanitized, operation);
  const std::wstring path = ZEVFS::AppendPath(hierarchy.GetPathForFolder(folder), sanitized);
  InsistPathInsideWorkspace(root, path, false, operation);
  return path;
}

// The temporary file of a fresh download to `destination`, where committing
// it is a rename.
boost::shared_ptr<LocalFileOutputStream> FreshTempStream(const std::wstring& destination) {
  return ZEVFS::MakeInPrivateTempFolder<boost::shared_ptr<LocalFileOutputStream>>(
      [&destination](const std::wstring& folder) {
        return CreateDownloadTempFile(folder, destination);
      });
}

// ZEVFS::InsistFileExists; a missing file is logged as `text` followed by
// the path and, when given, the record before the FileNotFoundException
// passes on.
void InsistFileExistsLogged(const std::wstring& path, const wchar_t* text,
                            const FileInformation* file) {
  try {
    ZEVFS::InsistFileExists(path);
  } catch (const FileNotFoundException&) {
    if (file != nullptr) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, text << path << L"  File: " << file);
    } else {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, text << path);
    }
    throw;
  }
}

}  // namespace

boost::shared_ptr<ITransactionedFileOutputStream> LocalFileHierarchy::CreateOutputStream(
    const FileInformation& serverFile, const FileInformation* localFile,
    const FolderInformation* folder, const std::wstring& tempPath) {
  std::wstring destination;
  if (localFile != nullptr) {
    destination = GetPathForFile(*localFile);
    InsistPathInsideWorkspace(mRootPath, destination, false, L"CreateOutputStream");
  } else if (folder != nullptr) {
    destination =
        NewFilePath(*this, mRootPath, *folder, serverFile.GetFileName(), L"CreateOutputStream");
  } else {
    ZEVLOG_WRITE(
        ZEVLOG::kError, ZEVLOG::kSyncEngine,
        L"[LWV] CreateOutputStream: neither a local file nor a folder given for " << &serverFile);
    ZEV_THROW(ZEVLOG::kSyncEngine, LocalFileIOException(1));
  }
  // A fresh download starts from an empty file; a resumed one continues the
  // bytes its temporary file already holds.
  const boost::shared_ptr<LocalFileOutputStream> temp =
      tempPath.empty() ? FreshTempStream(destination)
                       : boost::make_shared<LocalFileOutputStream>(tempPath, true);
  const auto stream = boost::make_shared<TransactionedFileOutputStream>(
      destination, serverFile.GetFileSize(), this, temp, localFile, serverFile.GetFileUnivID(),
      serverFile.GetCreationTime(), serverFile.GetLastModified());
  // What the server lists is what must arrive: a broken store or proxy must not replace a file.
  stream->SetExpectedMD5(serverFile.GetExtendedProperty(MD5HASH_PROPERTY));
  return stream;
}

FileInformation LocalFileHierarchy::UpdateFile(const FileInformation& file, IInputStream* input,
                                               unsigned long long size,
                                               IProgressListener* progress) {
  const std::wstring path = GetPathForFile(file);
  InsistFileExistsLogged(
      path, L"[LWV] UpdateFile: Attempt to update file that doesn't exist. Path: ", &file);
  TransactionedFileOutputStream stream(path, size, this, FreshTempStream(path), &file,
                                       file.GetFileUnivID(), file.GetCreationTime(),
                                       file.GetLastModified());
  CopyData(input, &stream, progress);
  const FileInformation result = GetFileInformationForPath(stream.GetFinalFilePath());
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] UpdateFile succeeded: " << &result);
  return result;
}

// The record returned is that of the file written, also when the commit had
// to give it a free name because the wanted one was taken.
FileInformation LocalFileHierarchy::CreateNewFile(
    const FolderInformation& folder, const std::wstring& name, const std::wstring& universalID,
    IInputStream* input, unsigned long long size, ZEV_TIMESTAMP creationTime,
    ZEV_TIMESTAMP modificationTime, IProgressListener* progress) {
  AutoPool pool;
  const std::wstring destination = NewFilePath(*this, mRootPath, folder, name, L"CreateNewFile");
  TransactionedFileOutputStream stream(destination, size, this, FreshTempStream(destination),
                                       nullptr, universalID, creationTime, modificationTime);
  CopyData(input, &stream, progress);
  FileInformation result = GetFileInformationForPath(stream.GetFinalFilePath());
  result.SetFileUnivID(universalID);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"[LWV] CreateNewFile succeeded: " << &result);
  return result;
}

boost::shared_ptr<IFileInputStream> LocalFileHierarchy::CreateInputStreamFromPath(
    const std::wstring& path) {
  InsistFileExistsLogged(path,
                         L"[LWV] CreateInputStreamFromPath: Attempt to get inputstream for file "
                         L"that doesn't exist. Path: ",
                         nullptr);
  return boost::make_shared<LinuxLocalFileInputStream>(path);
}

// Uploads read a private copy, so that the bytes sent are one consistent
// version of the file even while the user keeps editing it.
boost::shared_ptr<IFileInputStream> LocalFileHierarchy::CreateInputStreamFromFileInfo(
    const FileInformation& file) {
  const std::wstring path = GetPathForFile(file);
  InsistFileExistsLogged(path,
                         L"[LWV] CreateInputStreamFromFileInfo: Attempt to get inputstream for "
                         L"file that doesn't exist. Path: ",
                         &file);
  const std::wstring copy = ZEVFS::CopyToPrivateTempFile(path);
  ZEVLOG_WRITE(
      ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
      L"[LWV] Copied file to temp directory succeeded. From: " << path << L"  To: " << copy);
  return boost::make_shared<LinuxLocalFileInputStream>(copy);
}

// The private copy is deleted after hashing: nothing else knows of it.
std::wstring LocalFileHierarchy::GetFileMD5Hash(const FileInformation& file) {
  try {
    const boost::shared_ptr<IFileInputStream> stream = CreateInputStreamFromFileInfo(file);
    TempFileAutoDelete removeCopy(stream->GetFilePath());
    const std::wstring hash = CalculateMD5Hash(stream.get());
    stream->Close();
    return hash;
  } catch (const FileNotFoundException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"[LWV] GetFileMD5Hash Exception: " << e << L"  File: " << &file);
    throw;
  }
}

}  // namespace ZEV
