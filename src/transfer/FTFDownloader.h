#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

namespace ZEV {

class IInputStream;
class ILoginSession;
class IProgressListener;
class ITransactionedFileOutputStream;

// Downloads one file revision into a transactioned stream and commits it: up to three ranged
// GETs, each from the size the temporary file has reached, with pauses of 5 and 10 seconds
// between them that end at once when the pass stops.
//
// Execute returns only after the stream's Close committed the file. Giving up leaves the
// temporary file closed for resume (except after a size mismatch at the commit), so a later
// download goes on from where this one stopped. With a known expected size, a temporary file
// that already holds it is committed without a request.
//
// Fault points for tests: "BreakDownloadFile" at the start of every attempt, "BreakDownload"
// every "NumBytes" bytes written (its setting is read once, at construction), and the
// preference "InduceZeroByteDownload", which leaves each body unread so that the commit sees
// only what the temporary file already held.
//
// Thread contract: runs on the calling thread; made for one download, run once.
class FTFDownloader {
 public:
  static boost::shared_ptr<FTFDownloader> CreateInstance(
      boost::shared_ptr<ILoginSession> session, const std::wstring& methodPath,
      const std::wstring& apiPath, boost::shared_ptr<ITransactionedFileOutputStream> output,
      IProgressListener* listener, std::uint64_t expectedSize = 0);

  void Execute();
  // Copies one body into the output and commits it; progress after every write.
  void ShuttleBytes(IInputStream* input, ITransactionedFileOutputStream* output,
                    IProgressListener* listener);

 private:
  FTFDownloader(boost::shared_ptr<ILoginSession> session, const std::wstring& methodPath,
                const std::wstring& apiPath,
                boost::shared_ptr<ITransactionedFileOutputStream> output,
                IProgressListener* listener, std::uint64_t expectedSize);
  void CloseForResumeQuietly();

  boost::shared_ptr<ILoginSession> session_;
  const std::wstring methodPath_;
  const std::wstring apiPath_;
  boost::shared_ptr<ITransactionedFileOutputStream> output_;
  IProgressListener* listener_;
  const std::uint64_t expectedSize_;
  // 0: no simulated connection breaks.
  const std::int64_t breakAfterBytes_;
  std::int64_t bytesSinceBreak_ = 0;
};

}  // namespace ZEV
