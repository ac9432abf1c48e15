/*
 * Feeds an upload from an input stream while keeping an MD5 that survives restarts. Two counters
 * do the work: position_ tells where the next read starts, hashedMark_ how far the digest reaches.
 * Bytes are hashed in Read alone. Skip is built on Read, and SetStartingOffset uses Skip to go
 * forward and a seek to go back.
 */
#include "transfer/ResumableUploadStream.h"

#include <algorithm>

#include "foundation/Exceptions.h"
#include "foundation/IMD5HashGenerator.h"
#include "foundation/Log.h"
#include "localmodel/streams/IProgressListener.h"
#include "localmodel/streams/ISeekableInputStream.h"

namespace ZEV {

namespace {
constexpr size_t kSkipBufferSize = 8192;
}

ResumableUploadStream::ResumableUploadStream(IInputStream* underlying)
    : underlying_(underlying), md5_(IMD5HashGenerator::CreateMD5HashGenerator()) {}

ResumableUploadStream::~ResumableUploadStream() {
  if (underlying_ != nullptr) {
    // Exceptions from Close end here, since one leaving a destructor would terminate the program.
    try {
      underlying_->Close();
    } catch (...) {
    }
  }
}

bool ResumableUploadStream::Read(void* buffer, size_t length, size_t& bytesRead) {
  fresh_ = false;
  bytesRead = 0;
  if (underlying_ == nullptr) {
    return false;
  }
  const bool ok = underlying_->Read(buffer, length, bytesRead);
  const std::uint64_t n = bytesRead;
  // With the mark at 100, the position at 80 and 50 bytes read, the first 20 are passed over, 30
  // are hashed and the mark becomes 130.
  if (ok && n > 0 && position_ + n > hashedMark_) {
    // Below the mark the bytes were hashed by an earlier attempt; only the rest is new.
    const std::uint64_t skip = position_ < hashedMark_ ? hashedMark_ - position_ : 0;
    md5_->HashData(static_cast<unsigned char*>(buffer) + skip,
                   static_cast<unsigned long>(n - skip));
    hashedMark_ = position_ + n;
  }
  position_ += n;
  if (listener_ != nullptr) {
    try {
      listener_->OnProgress(position_);
    } catch (const OperationAbortedException&) {
      aborted_ = true;
      throw;
    }
  }
  return ok;
}

// Goes through Read, so skipped bytes also reach the listener, which can abort in the middle.
std::uint64_t ResumableUploadStream::Skip(std::uint64_t count) {
  unsigned char buffer[kSkipBufferSize];
  std::uint64_t done = 0;
  while (done < count) {
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(kSkipBufferSize, count - done));
    // A result below count tells the caller that the stream gave no more bytes.
    if (!Read(buffer, want, got) || got == 0) {
      break;
    }
    done += got;
  }
  return done;
}

bool ResumableUploadStream::SetStartingOffset(std::uint64_t offset) {
  if (fresh_) {
    fresh_ = false;
    if (Skip(offset) < offset) {
      throw IOException("Error resuming file read: attempt to seek beyond end of input stream");
    }
    return true;
  }
  if (offset >= position_) {
    // Forward: read the gap, hashing whatever lies above the mark.
    if (Skip(offset - position_) < offset - position_) {
      throw IOException("Error resuming file read: attempt to seek beyond end of input stream");
    }
    return true;
  }
  // The cast gives null for a null stream as well as for one that cannot seek, so both end in the
  // same error.
  auto* seekable = dynamic_cast<ISeekableInputStream*>(underlying_);
  if (seekable == nullptr) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L"ERROR: ResumableUploadStream::SetStartingOffset, seekableStream is null, "
                 L"m_UnderlyingStream is "
                     << (underlying_ == nullptr ? L"also" : L"NOT") << L" null");
    throw IOException("Underlying stream missing or invalid.");
  }
  // Back: bytes read again below the mark are not hashed twice.
  if (!seekable->SeekTo(ISeekableInputStream::kSeekFromStart, static_cast<std::int64_t>(offset))) {
    throw IOException("Underlying stream missing or invalid.");
  }
  // hashedMark_ stays where it was; lowering it here would hash the repeated bytes again.
  position_ = offset;
  return true;
}

std::wstring ResumableUploadStream::GetHexEncodedHash() const { return md5_->GetHexEncodedHash(); }

std::wstring ResumableUploadStream::GetBase64Hash() const { return md5_->GetBase64Hash(); }

}  // namespace ZEV
