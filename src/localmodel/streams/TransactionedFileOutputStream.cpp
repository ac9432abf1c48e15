/*
 * Collects content in a temporary file stream and commits it through the hierarchy. Writing or
 * moving the write offset drops a content MD5 set earlier, as it may no longer match the bytes.
 * Close ends the temporary stream, checks the MD5 where one is expected, and only then hands the
 * path over; the other ways out just end the stream. Holding tempStream_ is the one sign of being
 * open, so each way out resets it.
 */
#include "localmodel/streams/TransactionedFileOutputStream.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/make_shared.hpp>

#include "foundation/AutoPool.h"
#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "localmodel/streams/LinuxLocalFileInputStream.h"
#include "localmodel/streams/StreamFunctions.h"

namespace ZEV {

namespace {

[[noreturn]] void ThrowNotOpen() {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile, L"The temp file output stream is NULL");
  throw LocalFileIOException(1);
}

// A file of another size is left to the hierarchy's size check, which names the mismatch
// better; bytes of the right size but the wrong MD5 never reach the final path.
void InsistExpectedContent(const std::wstring& tempPath, std::uint64_t expectedSize,
                           const std::wstring& expectedMD5, std::wstring md5) {
  const std::uint64_t size = ZEVFS::GetFileSize(tempPath);
  // With 100 bytes expected and 90 on disk this returns without comparing; with an expected size
  // of 0, a file of whatever size goes on to the MD5 check.
  if (expectedMD5.empty() || (expectedSize != 0 && size != expectedSize)) {
    return;
  }
  // No MD5 is known for the bytes as they now stand, so the whole file is read back to compute
  // one.
  if (md5.empty()) {
    LinuxLocalFileInputStream content(tempPath);
    md5 = CalculateMD5Hash(&content);
    content.Close();
  }
  // Case is ignored because the computed digits are lower case, while the expected ones may be
  // upper case.
  if (boost::algorithm::iequals(md5, expectedMD5)) {
    return;
  }
  TempFileAutoDelete remove(tempPath);
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
               L"Downloaded file's MD5 " << md5 << L" <> expected MD5 " << expectedMD5);
  throw UnexpectedFileContentException(size, expectedMD5, md5);
}

}  // namespace

TransactionedFileOutputStream::TransactionedFileOutputStream(
    const std::wstring& finalPath, std::uint64_t expectedSize, ILocalFileHierarchy* hierarchy,
    boost::shared_ptr<LocalFileOutputStream> tempStream, const FileInformation* existingRecord,
    const std::wstring& universalID, ZEV_TIMESTAMP creationTime, ZEV_TIMESTAMP modificationTime)
    : finalPath_(finalPath),
      tempStream_(tempStream),
      expectedSize_(expectedSize),
      hierarchy_(hierarchy),
      universalID_(universalID),
      creationTime_(creationTime),
      modificationTime_(modificationTime) {
  if (existingRecord != nullptr) {
    existingRecord_ = boost::make_shared<FileInformation>(*existingRecord);
  }
}

TransactionedFileOutputStream::TransactionedFileOutputStream(
    const std::wstring& finalPath, std::uint64_t expectedSize,
    boost::shared_ptr<ILocalFileHierarchy> hierarchy,
    boost::shared_ptr<LocalFileOutputStream> tempStream, const FileInformation* existingRecord,
    const std::wstring& universalID, ZEV_TIMESTAMP creationTime, ZEV_TIMESTAMP modificationTime)
    : TransactionedFileOutputStream(finalPath, expectedSize, hierarchy.get(), tempStream,
                                    existingRecord, universalID, creationTime, modificationTime) {
  // The delegated constructor stored only the raw pointer; this share keeps hierarchy_ valid until
  // the stream is destroyed.
  owningHierarchy_ = hierarchy;
}

TransactionedFileOutputStream::~TransactionedFileOutputStream() { Abort(); }

size_t TransactionedFileOutputStream::Write(const void* data, size_t length) {
  if (!tempStream_) {
    ThrowNotOpen();
  }
  AutoPool pool;
  // A content MD5 therefore counts only when it is set after the last Write and before Close.
  contentMD5_.clear();
  return tempStream_->Write(data, length);
}

void TransactionedFileOutputStream::Close() {
  if (!tempStream_) {
    ThrowNotOpen();
  }
  AutoPool pool;
  // If this throws, the stream is still held, so a later Abort or the destructor can clean up the
  // temporary file. The path is fetched before the reset because it comes from the stream.
  tempStream_->Close();
  const std::wstring tempPath = tempStream_->GetFilePath();
  // Closed from here on, even when the commit below fails: the temporary
  // file is the hierarchy's now.
  tempStream_.reset();

  const boost::shared_ptr<ExceptionGenerator> faults = ExceptionGenerator::Instance();
  // Fault injection for tests, keyed by the file name of the replaced record or, for a new file,
  // of the final path. It runs after the reset, so an injected conflict leaves the stream closed,
  // as a real commit failure does.
  if (faults && faults->IsTestEnabled()) {
    const std::wstring name =
        existingRecord_ ? existingRecord_->GetFileName() : ZEVFS::GetFileName(finalPath_);
    faults->GenException(kGenFileDownloadVersionConflict, name);
    faults->GenException(kGenFileDownloadNameConflict, name);
  }
  InsistExpectedContent(tempPath, expectedSize_, expectedMD5_, contentMD5_);

  // The hierarchy gets a copy of its own, so changes it makes to the record do not reach
  // existingRecord_.
  boost::shared_ptr<FileInformation> existing;
  if (existingRecord_) {
    existing = boost::make_shared<FileInformation>(*existingRecord_);
  }
  // Assigned only when the commit returns; if it throws, GetFinalFilePath still gives the path
  // asked for.
  finalPath_ = hierarchy_->FinalizeFileDownload(existing, expectedSize_, tempPath, finalPath_,
                                                universalID_, creationTime_, modificationTime_);
}

void TransactionedFileOutputStream::Abort() {
  if (tempStream_) {
    tempStream_->Abort();
    tempStream_.reset();
  }
}

// Asks the disk instead of counting writes, so bytes already in the file from an earlier attempt
// are included.
std::uint64_t TransactionedFileOutputStream::GetCurrentFileSize() {
  const std::wstring path = GetTempFilePath();
  return ZEVFS::FileExists(path) ? ZEVFS::GetFileSize(path) : 0;
}

void TransactionedFileOutputStream::CloseForResume() {
  if (tempStream_) {
    tempStream_->Close();
    tempStream_.reset();
  }
}

// Ignored when the stream is not open, whereas Write throws in that state.
void TransactionedFileOutputStream::SetWriteOffset(std::uint64_t offset) {
  if (tempStream_) {
    contentMD5_.clear();
    tempStream_->SetFilePos(offset);
  }
}

std::wstring TransactionedFileOutputStream::GetFinalFilePath() const { return finalPath_; }

std::wstring TransactionedFileOutputStream::GetTempFilePath() const {
  if (!tempStream_) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile,
                 L"TransactionedFileOutputStream::GetTempFilePath null ptr: " << finalPath_);
    throw LocalFileIOException(1);
  }
  return tempStream_->GetFilePath();
}

}  // namespace ZEV
