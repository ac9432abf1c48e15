/*
 * Requests a file revision from a byte offset and hands back the body only if the answer fits that
 * offset. ExecuteCall sends the GET, records in fromStart_ whether the whole file is coming, and
 * uses RangeStartsAt to check a partial answer. The caller must ask FromStart after ExecuteCall
 * and before writing, because a body from byte 0 written at the old offset would corrupt the file.
 */
#include "transfer/FTFDownloadCall.h"

#include <boost/algorithm/string/trim.hpp>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "session/ILoginSession.h"

namespace ZEV {

boost::shared_ptr<FTFDownloadCall> FTFDownloadCall::CreateInstance(
    boost::shared_ptr<ILoginSession> session, const std::wstring& methodPath,
    const std::wstring& apiPath, std::uint64_t offset) {
  return boost::shared_ptr<FTFDownloadCall>(
      new FTFDownloadCall(std::move(session), methodPath, apiPath, offset));
}

FTFDownloadCall::FTFDownloadCall(boost::shared_ptr<ILoginSession> session,
                                 const std::wstring& methodPath, const std::wstring& apiPath,
                                 std::uint64_t offset)
    : session_(std::move(session)), methodPath_(methodPath), apiPath_(apiPath), offset_(offset) {}

// Numbers are compared as text, so there is no overflow to handle, and a leading zero as in "0500"
// does not match offset 500.
bool FTFDownloadCall::RangeStartsAt(const std::wstring& contentRange, std::uint64_t offset) {
  std::wstring value = boost::algorithm::trim_copy(contentRange);
  const std::wstring unit = L"bytes ";
  if (value.compare(0, unit.size(), unit) != 0) {
    return false;
  }
  value = value.substr(unit.size());
  if (value.compare(0, 2, L"*/") == 0) {
    // Nothing left to send: only right when the offset is the whole size.
    const std::wstring size = value.substr(2);
    return !size.empty() && size.find_first_not_of(L"0123456789") == std::wstring::npos &&
           size == std::to_wstring(offset);
  }
  // For "bytes 500-999/1000" the value is now "500-999/1000" and first is "500", which fits offset
  // 500 only. The end and the total size are not compared.
  const size_t dash = value.find(L'-');
  const std::wstring first = value.substr(0, dash);
  return dash != std::wstring::npos && !first.empty() &&
         first.find_first_not_of(L"0123456789") == std::wstring::npos &&
         first == std::to_wstring(offset);
}

boost::shared_ptr<IInputStream> FTFDownloadCall::ExecuteCall() {
  boost::shared_ptr<IServerCall> call = session_->GetCallManager()->CreateCall(
      ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET, methodPath_, apiPath_, nullptr,
      nullptr);
  const std::wstring range = L"bytes=" + std::to_wstring(offset_) + L"-";
  if (offset_ != 0) {
    call->AddHeader(L"Range", range);
  }
  // A whole download is the request line that follows; only a range is news.
  ZEVLOG_WRITE(offset_ != 0 ? ZEVLOG::kDetail : ZEVLOG::kVerbose, ZEVLOG::kFileXfer,
               L"Loading from: " << range);
  boost::shared_ptr<IInputStream> body = call->ExecuteSynchronousInputStreamCall();
  const unsigned int status = call->GetHTTPStatus();
  // A 200 sets this at offset 0 too, where starting from the beginning changes nothing.
  fromStart_ = status == 200;
  if (status == 200 ||
      (status == 206 && RangeStartsAt(call->GetResponseHeader(L"Content-Range"), offset_))) {
    return body;
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
               L"Download answer refused: status " << status << L", Content-Range \""
                                                   << call->GetResponseHeader(L"Content-Range")
                                                   << L"\" for " << range);
  // The refused body is closed quietly, so that a failure to close cannot replace the exception
  // thrown below.
  if (body) {
    try {
      body->Close();
    } catch (...) {
    }
  }
  throw FileTransferException(FileTransferException::GeneralFileXferFailure,
                              "GeneralFileXferFailure");
}

}  // namespace ZEV
