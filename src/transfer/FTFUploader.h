#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

namespace ZEV {

class ILoginSession;
class IProgressListener;
class ResumableUploadStream;

// Runs one file upload to the transfer host: up to three attempts, a status query before
// every retry and before the first attempt of a resumed upload, each attempt sending the
// bytes from the offset the host reports.
//
// Outcomes: a normal return when the host answered "successful"; FileTransferException
// 1 (unknown status word, "failed" on a fresh upload), 2 ("failed" while resuming, a
// resumed batch reported "dead" while it holds fewer bytes than the file, or a resumed batch
// the host no longer knows (404 or its unknown-batch error): the job cannot go on and a fresh
// slot is needed), 3 (three attempts without an end), 4 (a resumed batch
// reported "dead" holding the whole file: the stream has then read to the end so its MD5
// covers every byte), 8 ("dead" on a fresh upload); OperationAbortedException when the
// progress listener or the synchronisation stop ends the transfer; the status mapping's
// exception for a 5xx answer or for the last attempt's failure. The fault point
// "BreakUploadFile" (matched against the file name) fails the whole upload before it starts.
//
// Thread contract: Execute runs on the calling thread and blocks it, pauses included; the
// transport reads the body on its own worker. Made for one upload and run once.
class FTFUploader {
 public:
  static boost::shared_ptr<FTFUploader> CreateInstance(
      boost::shared_ptr<ILoginSession> session, const std::wstring& batchId,
      const std::wstring& uploadUrl, const std::wstring& fileName,
      boost::shared_ptr<ResumableUploadStream> uploadStream, std::uint64_t fileSize, bool resuming,
      IProgressListener* listener);

  void Execute();

  // The status URL of an upload URL: the scheme put in front when missing, then the first
  // "xmlupload/rest/v1" replaced by "status". Throws std::invalid_argument without it.
  static std::wstring StatusURL(const std::wstring& uploadUrl);

 private:
  FTFUploader(boost::shared_ptr<ILoginSession> session, const std::wstring& batchId,
              const std::wstring& uploadUrl, const std::wstring& fileName,
              boost::shared_ptr<ResumableUploadStream> uploadStream, std::uint64_t fileSize,
              bool resuming, IProgressListener* listener);
  // Reads the host's status word and current size.
  void QueryStatus(std::wstring& status, std::uint64_t& currentSize);
  [[noreturn]] void Throw(int code, const wchar_t* name);

  boost::shared_ptr<ILoginSession> session_;
  const std::wstring batchId_;
  const std::wstring uploadUrl_;
  const std::wstring fileName_;
  boost::shared_ptr<ResumableUploadStream> uploadStream_;
  const std::uint64_t fileSize_;
  const bool resuming_;
  IProgressListener* listener_;
};

}  // namespace ZEV
