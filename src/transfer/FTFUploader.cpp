/*
 * Drives one upload as a loop of ask, send and pause. The host's status answer decides whether a
 * round sends at all and from which offset; the send then goes through a new FTFUploadCall over
 * the one shared ResumableUploadStream. A round that neither succeeds nor throws out of Execute
 * falls through to the pause, and the next round asks the host again instead of assuming what
 * arrived. Exceptions are sorted by type at both steps: verdicts on the batch, aborts and 5xx
 * answers leave at once, while other failures use up a round.
 */
#include "transfer/FTFUploader.h"

#include <stdexcept>

#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localmodel/streams/IProgressListener.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "session/ILoginSession.h"
#include "transfer/AnswerNumber.h"
#include "transfer/FTFUploadCall.h"
#include "transfer/ResumableUploadStream.h"
#include "transfer/TransferPause.h"

namespace ZEV {

namespace {
constexpr int kMaxAttempts = 3;
constexpr const wchar_t* kUploadPathMark = L"xmlupload/rest/v1";
// The server's error for an upload batch it does not know.
constexpr unsigned int kUnknownBatchError = 16100;

bool IsServerError(const ServerException& e) {
  return e.GetHTTPResponse() >= 500 && e.GetHTTPResponse() <= 599;
}

bool IsUnknownBatch(const ServerException& e) {
  // Either sign is enough: the HTTP code alone, or the error code under a different HTTP code.
  return e.GetHTTPResponse() == 404 || e.GetTAPIErrorCode() == kUnknownBatchError;
}
}  // namespace

boost::shared_ptr<FTFUploader> FTFUploader::CreateInstance(
    boost::shared_ptr<ILoginSession> session, const std::wstring& batchId,
    const std::wstring& uploadUrl, const std::wstring& fileName,
    boost::shared_ptr<ResumableUploadStream> uploadStream, std::uint64_t fileSize, bool resuming,
    IProgressListener* listener) {
  return boost::shared_ptr<FTFUploader>(new FTFUploader(std::move(session), batchId, uploadUrl,
                                                        fileName, std::move(uploadStream), fileSize,
                                                        resuming, listener));
}

FTFUploader::FTFUploader(boost::shared_ptr<ILoginSession> session, const std::wstring& batchId,
                         const std::wstring& uploadUrl, const std::wstring& fileName,
                         boost::shared_ptr<ResumableUploadStream> uploadStream,
                         std::uint64_t fileSize, bool resuming, IProgressListener* listener)
    : session_(std::move(session)),
      batchId_(batchId),
      uploadUrl_(uploadUrl),
      fileName_(fileName),
      uploadStream_(std::move(uploadStream)),
      fileSize_(fileSize),
      resuming_(resuming),
      listener_(listener) {}

std::wstring FTFUploader::StatusURL(const std::wstring& uploadUrl) {
  std::wstring url = FTFUploadCall::WithScheme(uploadUrl);
  const size_t at = url.find(kUploadPathMark);
  if (at == std::wstring::npos) {
    // Inside Execute this surfaces through QueryStatus and is handled like any failed query, so
    // the round sends nothing.
    throw std::invalid_argument("upload URL without the transfer path");
  }
  // Only the mark is replaced and the rest of the URL stays, so a path xmlupload/rest/v1/b7
  // becomes status/b7.
  return url.replace(at, std::wcslen(kUploadPathMark), L"status");
}

void FTFUploader::QueryStatus(std::wstring& status, std::uint64_t& currentSize) {
  boost::shared_ptr<boost::property_tree::wptree> arguments(new boost::property_tree::wptree);
  boost::shared_ptr<IServerCall> call = session_->GetCallManager()->CreateCall(
      ServerCallManager::kAbsoluteURLBodyArguments, ServerCallManager::kGET, StatusURL(uploadUrl_),
      L"", arguments, nullptr);
  const auto answer = call->ExecuteSynchronousCall();
  // get throws when the element is missing, so a malformed answer counts in Execute as a failed
  // query, not as an unknown status word.
  status = answer->get<std::wstring>(L"zev-response.interface.status");
  currentSize = ReadAnswerUInt64(*answer, L"zev-response.interface.current-size");
}

void FTFUploader::Throw(int code, const wchar_t* name) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
               L"Throwing FileTransferException(FileTransferException::"
                   << name << L") from void ZEV::FTFUploader::Execute()");
  // The code decides the exception's type; the name serves as its message and appears in the log
  // line.
  const auto type = static_cast<FileTransferException::ErrorType>(code);
  throw FileTransferException(type, WideToUTF8(name).c_str());
}

void FTFUploader::Execute() {
  // Stands outside the loop and its try blocks, so a fault raised here is not retried.
  ExceptionGenerator::Instance()->GenException(kGenBreakUploadFile, fileName_);
  bool uploadNeeded = true;
  std::uint64_t offset = 0;
  bool seenLiving = false;
  std::uint64_t lastLivingSize = 0;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (listener_ != nullptr) {
      // Runs outside the try blocks, so an exception from the listener leaves Execute directly and
      // uses no further attempt.
      listener_->OnProgress(0);
    }
    // A fresh upload has nothing on the host to ask about, so its first round goes straight to
    // sending from offset 0.
    if (attempt > 0 || resuming_) {
      try {
        std::wstring status;
        std::uint64_t currentSize = 0;
        QueryStatus(status, currentSize);
        // The call sends from offset while the stream is placed by SetStartingOffset, so the
        // branches that lead to a send must give both the same size. If the host holds 300 of 1000
        // bytes, both become 300 and 700 bytes go out.
        offset = currentSize;
        if (status == L"living") {
          uploadNeeded = false;
          // The first living answer only records the size. If it says 500 and the next round's
          // answer says 500 again, the upload is sent from 500; if it says 800, the host is still
          // taking bytes and the round just waits.
          if (seenLiving && currentSize == lastLivingSize) {
            // The host's POST is stuck: send again from where it stands.
            ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                         L"FTFUploader::Execute: Calling upload while status is living and "
                         L"current-size not changing");
            uploadStream_->SetStartingOffset(currentSize);
            uploadNeeded = true;
          }
          lastLivingSize = currentSize;
          seenLiving = true;
        } else if (status == L"resumable" || status == L"init") {
          uploadNeeded = true;
          // The stream is shared by all rounds and a failed send may have read part of it, so it
          // has to be moved to the host's position before it is read again.
          uploadStream_->SetStartingOffset(currentSize);
          // Two living answers are compared only when no other outcome came between them.
          seenLiving = false;
        } else if (status == L"dead") {
          uploadNeeded = false;
          seenLiving = false;
          if (!resuming_) {
            Throw(FileTransferException::DeadBeforeStart, L"DeadBeforeStart");
          }
          if (currentSize != fileSize_) {
            // The host holds a part of the file only and takes nothing more: finalising
            // would fail or keep a short file, so the batch is given up.
            ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFileXfer,
                         L"FTFUploader::Execute: dead batch holds " << currentSize << L" of "
                                                                    << fileSize_ << L" bytes");
            Throw(FileTransferException::ResumeInfoFunky, L"ResumeInfoFunky");
          }
          // Read to the end so that the digest sent with the finalisation covers the file.
          uploadStream_->SetStartingOffset(fileSize_);
          Throw(FileTransferException::UploadIsProbablyComplete, L"UploadIsProbablyComplete");
        } else {
          ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                       L"Unkonwon FTF upload status: " << (status.empty() ? L"{empty}" : status));
          Throw(FileTransferException::GeneralFileXferFailure, L"GeneralFileXferFailure");
        }
      } catch (const ServerException& e) {
        // Tested before the unknown-batch check, so a 5xx answer is passed on as it is even when
        // it carries that error code.
        if (IsServerError(e)) {
          throw;
        }
        if (resuming_ && IsUnknownBatch(e)) {
          // The host has forgotten the batch (it outlived its lifetime): no status query will
          // ever answer, and retrying would only spend the pauses before the same end.
          ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFileXfer,
                       L"FTFUploader::Execute: the host no longer knows batch " << batchId_);
          Throw(FileTransferException::ResumeInfoFunky, L"ResumeInfoFunky");
        }
        // Without a status the right offset is unknown, so this round sends nothing and the next
        // one asks again.
        uploadNeeded = false;
        seenLiving = false;
      } catch (const FileTransferException& e) {
        ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, e);
        // The verdicts thrown in the try block end the upload; the general handler below would
        // merely skip the round.
        throw;
      } catch (const OperationAbortedException&) {
        throw;
      } catch (const std::exception& e) {
        ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, e);
        uploadNeeded = false;
        seenLiving = false;
      }
    }
    if (listener_ != nullptr) {
      listener_->OnProgress(0);
    }
    if (uploadNeeded || (attempt == 0 && !resuming_)) {
      try {
        if (offset != 0) {
          ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                       L"FTFUploader::Execute: Resuming from offset " << offset);
        }
        boost::shared_ptr<FTFUploadCall> call = FTFUploadCall::CreateInstance(
            session_, uploadUrl_, batchId_, fileName_, uploadStream_, fileSize_, offset);
        boost::shared_ptr<boost::property_tree::wptree> answer;
        try {
          answer = call->ExecuteCall();
        } catch (...) {
          // An abort can surface as whatever error the broken body caused. Turning it into
          // OperationAbortedException keeps the handlers below from retrying an upload that was
          // stopped.
          if (uploadStream_->WasAborted()) {
            throw OperationAbortedException();
          }
          throw;
        }
        // Checked after a normal return as well, so that an answer received for an aborted stream
        // is not taken as the result.
        if (uploadStream_->WasAborted()) {
          throw OperationAbortedException();
        }
        // A missing element throws and is retried like a transport failure. A word other than the
        // two tested below leads to the pause, and the next status query settles what happened.
        const std::wstring result = answer->get<std::wstring>(L"zev-response.upload-status");
        if (result == L"successful") {
          return;
        }
        if (result == L"failed") {
          ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                       L"FTFUploader::Execute: FTF returned \"failed\" status");
          if (resuming_) {
            Throw(FileTransferException::ResumeInfoFunky, L"ResumeInfoFunky");
          }
          Throw(FileTransferException::GeneralFileXferFailure, L"GeneralFileXferFailure");
        }
      } catch (const FileTransferException& e) {
        ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"FTFUploader::Execute: " << e);
        throw;
      } catch (const OperationAbortedException& e) {
        ZEVLOG_WRITE(
            ZEVLOG::kDetail, ZEVLOG::kFileXfer,
            L"FTFUploader::Execute: OperationAbortedException received, upload aborted " << e);
        throw;
      } catch (const ServerException& e) {
        ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, L"FTFUploader::Execute: " << e);
        // Attempts count from 0, so the last one is 2. Before that, a 4xx answer, for example, is
        // swallowed here and followed by a status query.
        if (IsServerError(e) || attempt == kMaxAttempts - 1) {
          throw;
        }
      } catch (const std::exception& e) {
        ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, e);
        if (attempt == kMaxAttempts - 1) {
          ZEVLOG_WRITE(
              ZEVLOG::kWarn, ZEVLOG::kFileXfer,
              L"FTFUploader::Execute: Unable to finish upload. Rethrowing the exception." << e);
          throw;
        }
      }
    }
    TransferPause::Wait(session_, attempt);
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
               L"FTFUploader::Execute: Abandoning inline upload");
  // Reached when the third round ended without a verdict, for example with the host still living
  // and its size growing, or with a failed status query.
  Throw(FileTransferException::TooManyRetries, L"TooManyRetries");
}

}  // namespace ZEV
