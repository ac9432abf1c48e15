/*
 * Serves the multipart body as a small state machine: Read moves from header to file to footer to
 * finished, and each phase keeps its own position so that a body can be drained through buffers of
 * any size. The file phase pulls straight from the source into the caller's buffer and stops at
 * the byte count given at construction. A source that runs dry early ends the body without its
 * footer.
 */
#include "transfer/FTFUploadStream.h"

#include <algorithm>
#include <cstring>

#include "foundation/ExceptionGenerator.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "transfer/BreakAfterBytes.h"

namespace ZEV {

boost::shared_ptr<FTFUploadStream> FTFUploadStream::CreateInstance(
    const std::string& header, boost::shared_ptr<IInputStream> source, std::uint64_t fileByteCount,
    const std::string& footer) {
  return boost::shared_ptr<FTFUploadStream>(
      new FTFUploadStream(header, std::move(source), fileByteCount, footer));
}

// The source must already stand at the first byte to send, since nothing here positions it.
// fileByteCount is what remains from there: too large a count ends the body short, too small a one
// cuts the file off.
FTFUploadStream::FTFUploadStream(const std::string& header, boost::shared_ptr<IInputStream> source,
                                 std::uint64_t fileByteCount, const std::string& footer)
    : header_(header),
      footer_(footer),
      source_(std::move(source)),
      fileByteCount_(fileByteCount),
      faultByteLimit_(BreakAfterBytes(kGenBreakUpload)),
      logBufferRequests_(
          IPreferences::Instance()->GetBoolSetting(Debug::kLogUploadBufferRequests, false)) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer,
               L"FTFUploadStream::FTFUploadStream:: Stream size=" << fileByteCount_);
}

namespace {
// Copies the next bytes of `text` from `position`; true when the text is used up.
bool ServeText(const std::string& text, std::uint64_t& position, void* buffer, size_t length,
               size_t& bytesRead) {
  // position never passes the text's size, so the unsigned subtraction cannot wrap. A 120-byte
  // text read through a 50-byte buffer gives 50, 50 and 20 bytes, and the third call returns true.
  const size_t n = static_cast<size_t>(std::min<std::uint64_t>(length, text.size() - position));
  std::memcpy(buffer, text.data() + position, n);
  position += n;
  bytesRead = n;
  return position == text.size();
}
}  // namespace

bool FTFUploadStream::Read(void* buffer, size_t length, size_t& bytesRead) {
  bytesRead = 0;
  switch (phase_) {
    case kHeader:
      if (ServeText(header_, headerPosition_, buffer, length, bytesRead)) {
        // An empty file goes straight to the footer; a file read of 0 bytes would return false and
        // end the body there.
        phase_ = fileByteCount_ != 0 ? kFile : kFooter;
      }
      break;
    case kFile: {
      const size_t want =
          static_cast<size_t>(std::min<std::uint64_t>(length, fileByteCount_ - filePosition_));
      if (want == 0) {
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                     L"************* ERROR WITH OFFSET OCCURRED: " << filePosition_ << L" of "
                                                                   << fileByteCount_);
      }
      size_t got = 0;
      source_->Read(buffer, want, got);
      // Capping the count at what was asked for keeps filePosition_ within fileByteCount_, on
      // which the subtraction above and the equality test below both rely.
      got = std::min(got, want);
      if (got == 0) {
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                     L"ERROR: FTFUploadStream::Read: dataRead was 0 with"
                         << filePosition_ << L" of " << fileByteCount_);
        return false;
      }
      filePosition_ += got;
      bytesRead = got;
      if (logBufferRequests_ && ++bufferLogCounter_ > 50) {
        bufferLogCounter_ = 0;
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Offset = " << filePosition_);
      }
      if (filePosition_ == fileByteCount_) {
        phase_ = kFooter;
      } else if (faultByteLimit_ != 0) {
        // With a limit of 1000 and reads of 400, the counter goes 400, 800, 1200, and the third
        // read throws.
        faultByteCounter_ += static_cast<std::int64_t>(got);
        if (faultByteCounter_ >= faultByteLimit_) {
          faultByteCounter_ = 0;
          ExceptionGenerator::Instance()->ThrowException(kGenBreakUpload);
        }
      }
      break;
    }
    case kFooter:
      if (ServeText(footer_, footerPosition_, buffer, length, bytesRead)) {
        phase_ = kFinished;
      }
      break;
    default:
      break;
  }
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kFileXfer, L"dataRead = " << bytesRead);
  return bytesRead > 0;
}

void FTFUploadStream::Close() {
  if (source_) {
    source_->Close();
  }
}

}  // namespace ZEV
