#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "localmodel/streams/IInputStream.h"

namespace ZEV {

class IMD5HashGenerator;
class IProgressListener;

// Wraps a file's input stream for the whole of one upload, across all its attempts: keeps a
// running MD5 in which every byte of the file counts exactly once, in order, and can be moved
// to the offset from which the transfer host wants the rest.
//
// The MD5 covers bytes [0, hashed mark). A read below the mark (an attempt sending again what
// an earlier one sent) hashes only what lies above it; moving forward past the mark reads and
// hashes the gap, so the digest never skips a byte. After the upload the digest therefore
// covers the whole file whenever the stream reached its end.
//
// Thread contract: used by one thread at a time (the uploader's, and the HTTP transport's
// worker while a request body is sent; the two never overlap). The underlying stream is not
// owned; the destructor closes it.
class ResumableUploadStream : public IInputStream {
 public:
  explicit ResumableUploadStream(IInputStream* underlying);
  ~ResumableUploadStream() override;
  ResumableUploadStream(const ResumableUploadStream&) = delete;
  ResumableUploadStream& operator=(const ResumableUploadStream&) = delete;

  // Reports the new position to the listener after every read; an OperationAbortedException
  // of the listener is remembered (WasAborted) and passed on.
  bool Read(void* buffer, size_t length, size_t& bytesRead) override;
  // Leaves the underlying stream open.
  void Close() override {}
  virtual void SetProgressListener(IProgressListener* listener) { listener_ = listener; }
  // Positions the stream so that the next read delivers byte `offset` of the file. Throws
  // IOException when the file is shorter or the underlying stream cannot be moved back.
  virtual bool SetStartingOffset(std::uint64_t offset);

  std::wstring GetHexEncodedHash() const;
  std::wstring GetBase64Hash() const;
  std::uint64_t GetPosition() const { return position_; }
  std::uint64_t GetHashedMark() const { return hashedMark_; }
  // True once the progress listener asked to abort during a read.
  bool WasAborted() const { return aborted_; }

 private:
  // Reads and hashes up to `count` bytes; returns how many arrived.
  std::uint64_t Skip(std::uint64_t count);

  IInputStream* underlying_;
  boost::shared_ptr<IMD5HashGenerator> md5_;
  bool fresh_ = true;
  IProgressListener* listener_ = nullptr;
  std::uint64_t hashedMark_ = 0;
  std::uint64_t position_ = 0;
  bool aborted_ = false;
};

}  // namespace ZEV
