#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "localmodel/streams/IInputStream.h"

namespace ZEV {

// The body of one upload request: the multipart header, then exactly `fileByteCount` bytes
// of the source (the resumable stream from its current position), then the footer. One read
// serves bytes of one part only; the length is known beforehand (GetSize).
//
// For tests: the fault point "BreakUpload" breaks the body every "NumBytes" file bytes (unless
// the read completes the file part), and the preference "Debug\LogUploadBufferRequests" logs
// the position of every 51st file read. Both are read once, at construction.
//
// Thread contract: read by the HTTP transport's worker thread while the request is sent;
// made and dropped by the uploader's thread.
class FTFUploadStream : public IInputStream {
 public:
  static boost::shared_ptr<FTFUploadStream> CreateInstance(const std::string& header,
                                                           boost::shared_ptr<IInputStream> source,
                                                           std::uint64_t fileByteCount,
                                                           const std::string& footer);
  FTFUploadStream(const std::string& header, boost::shared_ptr<IInputStream> source,
                  std::uint64_t fileByteCount, const std::string& footer);

  // False once everything was served, or when the source ends before its byte count (the
  // transport then fails the request for its short body).
  bool Read(void* buffer, size_t length, size_t& bytesRead) override;
  void Close() override;
  std::uint64_t GetSize() const { return header_.size() + fileByteCount_ + footer_.size(); }

 private:
  enum Phase { kHeader = 0, kFile = 1, kFooter = 2, kFinished = 3 };

  const std::string header_;
  const std::string footer_;
  boost::shared_ptr<IInputStream> source_;
  const std::uint64_t fileByteCount_;
  int phase_ = kHeader;
  std::uint64_t headerPosition_ = 0;
  std::uint64_t filePosition_ = 0;
  std::uint64_t footerPosition_ = 0;
  const std::int64_t faultByteLimit_;  // 0: no simulated breaks
  std::int64_t faultByteCounter_ = 0;
  const bool logBufferRequests_;
  std::int64_t bufferLogCounter_ = 0;
};

}  // namespace ZEV
