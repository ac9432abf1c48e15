/*
 * Downloads a file into a transactioned output, resuming after failures from the bytes already
 * held. Execute runs the attempts: each takes its offset from the output's current size, makes an
 * FTFDownloadCall and passes the body to ShuttleBytes, whose final Close commits the file. An
 * exception decides whether the attempt is repeated after a pause or ends the download. When a
 * download is given up, the output is mostly closed for resume instead of committed, which keeps
 * its bytes for a later run.
 */
#include "transfer/FTFDownloader.h"

#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "localmodel/streams/IInputStream.h"
#include "localmodel/streams/IProgressListener.h"
#include "localmodel/streams/ITransactionedFileOutputStream.h"
#include "session/ILoginSession.h"
#include "transfer/BreakAfterBytes.h"
#include "transfer/FTFDownloadCall.h"
#include "transfer/TransferPause.h"

namespace ZEV {

namespace {
constexpr size_t kBufferSize = 8192;
}

boost::shared_ptr<FTFDownloader> FTFDownloader::CreateInstance(
    boost::shared_ptr<ILoginSession> session, const std::wstring& methodPath,
    const std::wstring& apiPath, boost::shared_ptr<ITransactionedFileOutputStream> output,
    IProgressListener* listener, std::uint64_t expectedSize) {
  return boost::shared_ptr<FTFDownloader>(new FTFDownloader(
      std::move(session), methodPath, apiPath, std::move(output), listener, expectedSize));
}

FTFDownloader::FTFDownloader(boost::shared_ptr<ILoginSession> session,
                             const std::wstring& methodPath, const std::wstring& apiPath,
                             boost::shared_ptr<ITransactionedFileOutputStream> output,
                             IProgressListener* listener, std::uint64_t expectedSize)
    : session_(std::move(session)),
      methodPath_(methodPath),
      apiPath_(apiPath),
      output_(std::move(output)),
      listener_(listener),
      expectedSize_(expectedSize),
      breakAfterBytes_(BreakAfterBytes(kGenBreakDownload)) {}

// Called while another exception is being handled; a failure here must not take its place, since
// the caller acts on the original one.
void FTFDownloader::CloseForResumeQuietly() {
  try {
    output_->CloseForResume();
  } catch (...) {
  }
}

// A null input skips the copying and goes straight to the commit, which Execute uses when all the
// bytes are already there.
void FTFDownloader::ShuttleBytes(IInputStream* input, ITransactionedFileOutputStream* output,
                                 IProgressListener* listener) {
  if (input != nullptr) {
    try {
      // A test's way of making every body arrive empty: nothing is read.
      const bool zeroBytes =
          IPreferences::Instance()->GetBoolSetting(Debug::kInduceZeroByteDownload, false);
      unsigned char buffer[kBufferSize];
      // Starts at 0 for each body, so the listener is told the bytes of this body without the
      // offset it was resumed from.
      std::uint64_t total = 0;
      size_t count = 0;
      while (!zeroBytes && input->Read(buffer, sizeof buffer, count)) {
        size_t done = 0;
        // A write may accept less than it was given: of 8192 bytes read, a first write of 5000
        // leaves 3192 for the next round.
        while (done < count) {
          const size_t written = output->Write(buffer + done, count - done);
          done += written;
          total += written;
          if (listener != nullptr) {
            listener->OnProgress(total);
          }
          if (breakAfterBytes_ != 0) {
            // The count is a member and so carries over from one attempt to the next. Breaks fall
            // on write boundaries: with a setting of 10000 and writes of 8192, the second write
            // brings it to 16384, which triggers the break and resets the count to 0.
            bytesSinceBreak_ += static_cast<std::int64_t>(written);
            if (bytesSinceBreak_ >= breakAfterBytes_) {
              bytesSinceBreak_ = 0;
              ExceptionGenerator::Instance()->ThrowException(kGenBreakDownload);
            }
          }
        }
      }
    } catch (...) {
      // Only the input is closed here. Closing the output would commit a partial file, so that is
      // left to Execute, which closes it for resume or tries again.
      try {
        input->Close();
      } catch (...) {
      }
      throw;
    }
    input->Close();
  }
  output->Close();
}

void FTFDownloader::Execute() {
  int limit = 3;
  for (int attempt = 0; attempt < limit; ++attempt) {
    bool last = attempt >= limit - 1;
    try {
      // Read anew for each attempt, so that bytes written before a failure are not requested
      // again.
      const std::uint64_t offset = output_->GetCurrentFileSize();
      if (TransferPause::MustStop(session_)) {
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                     L"Aborting FTPDownloader::Execute due to stopped sync controller.");
        throw OperationAbortedException();
      }
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                   L"FTFDownloader::Execute: Try "
                       << attempt << L"; Downloading starting from offset = " << offset);
      ExceptionGenerator::Instance()->GenException(kGenBreakDownloadFile, L"");
      // An expected size of 0 means unknown, so an empty file still goes through a request.
      if (expectedSize_ != 0 && offset == expectedSize_) {
        // Everything arrived before; a request would only be answered with an empty range.
        ShuttleBytes(nullptr, output_.get(), listener_);
        // The engine's line for the file says it succeeded; this one only for the verbose log.
        ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"Download successful");
        return;
      }
      // Writing must begin where the requested range begins; a whole-file answer moves this back
      // to 0 below.
      output_->SetWriteOffset(offset);
      boost::shared_ptr<FTFDownloadCall> call =
          FTFDownloadCall::CreateInstance(session_, methodPath_, apiPath_, offset);
      boost::shared_ptr<IInputStream> body = call->ExecuteCall();
      if (call->FromStart()) {
        // The server sent the whole file: it replaces what the temporary file held.
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                     L"FTFDownloader::Execute: whole file sent, writing from the start");
        output_->SetWriteOffset(0);
      }
      ShuttleBytes(body.get(), output_.get(), listener_);
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"Download successful");
      return;
    } catch (const OperationAbortedException& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"OperationAbortedException exception " << e);
      CloseForResumeQuietly();
      throw;
    } catch (const UnexpectedFileSizeException&) {
      // The one handled failure that neither retries nor closes for resume: the commit found a
      // wrong size.
      throw;
    } catch (const LocalFileIOException& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"LocalFileIOException exception " << e);
      CloseForResumeQuietly();
      throw;
    } catch (const LocalFileAccessDeniedException&) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"LocalFileAccessDeniedException exception");
      CloseForResumeQuietly();
      throw;
    } catch (const ServerException& e) {
      // A 416 says the offset lies outside the file. The temporary file has not changed, so
      // another attempt would ask for the same range.
      if (e.GetHTTPResponse() == 416) {
        last = true;
      } else if (e.GetHTTPResponse() == 500 && !last) {
        // A 500 leaves exactly one more attempt: after attempt 0 the limit drops from 3 to 2,
        // after attempt 1 it stays 3. A second 500 in a row then finds last already true and
        // quits.
        limit = attempt + 2;
        last = attempt >= limit - 1;
      }
      ZEVLOG_WRITE(last ? ZEVLOG::kError : ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                   L"ServerException exception " << e.GetHTTPResponse() << L" " << e
                                                 << (last ? L" : quitting" : L" : retrying"));
      if (last) {
        CloseForResumeQuietly();
        throw;
      }
    } catch (const FileTransferException& e) {
      // A version conflict ends the download at once; other codes, such as a refused answer from
      // FTFDownloadCall, use up the remaining attempts.
      last = last || e.Code() == FileTransferException::FileVersionConflict;
      ZEVLOG_WRITE(last ? ZEVLOG::kError : ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                   L"FileTransferException exception " << e.CodeStr()
                                                       << (last ? L" : quitting" : L" : retrying"));
      if (last) {
        CloseForResumeQuietly();
        throw;
      }
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"std::exception : " << e);
      if (last) {
        CloseForResumeQuietly();
        throw;
      }
    }
    // Reached only when another attempt follows, since each handler above rethrows on the last
    // one; the loop therefore ends by a return or an exception. An abort during the pause is
    // outside the try block above, so it needs its own close for resume.
    try {
      TransferPause::Wait(session_, attempt);
    } catch (const OperationAbortedException&) {
      CloseForResumeQuietly();
      throw;
    }
  }
}

}  // namespace ZEV
