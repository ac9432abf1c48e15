#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/IAbortOperationCheck.h"
#include "platform/http/CurlEasyTransfer.h"
#include "platform/http/HTTPHeaderList.h"
#include "platform/http/LinuxHTTPInputStream.h"
#include "platform/http/RequestBodySource.h"
#include "serverapi/IHTTPRequest.h"

namespace ZEV {

// IHTTPRequest on libcurl: the send fills the headers (the authenticator's
// sign-in included) on the sender's thread, then runs one easy handle on one
// of the shared transfer threads (HTTPWorkerPool). The sender waits for the
// response headers in slices of one second; the body then streams into the
// response stream. A request whose whole answer is read at once
// (ReadWholeAnswer) runs its easy handle on the sender's thread instead: the
// hand-off to a transfer thread and the waits between the two cost more than
// such a small exchange itself.
//
// Thread contract:
// - settingsMutex_ guards started_, sendCalled_, headers_, timeout_,
//   authenticator_ and responseHandler_. The authenticator's FillHeaders runs
//   on the sender without it held, so it may set headers.
// - waitMutex_ guards responseReceived_, failed_, bodyAborted_, failure_,
//   errorType_, errorCode_, status_, responseHeaders_ and transferRunning_;
//   the worker writes them and notifies waitCondition_, the sender and the
//   getters read them.
// - The send fields (body_, bodySource_, the transfer options) are written by
//   the sender before the transfer is posted and used by the worker alone.
// - cancelled_ is set by the destructor; the worker polls it. The destructor
//   waits until the transfer has ended (transferRunning_ false), within about
//   a second once cancelled.
// - wholeAnswerLimit_ is written under settingsMutex_ before the send and read
//   by the transfer; answerBytes_ is the transfer's alone.
// - abortCheck_ is the sending thread's abort check (ThreadAbortCheck), taken
//   by the send before the worker starts and installed on the worker too. Once
//   it answers aborted the sender stops waiting (within kAbortCheckSlice) and
//   the transfer ends with OperationAbortedException.
class LinuxHTTPRequest : public IHTTPRequest, private ICurlTransferEvents {
 public:
  // Idle and connect limit when SetTimeout gave none.
  static constexpr unsigned long kDefaultTimeoutSeconds = 60;
  // How often a sender with an abort check looks at it while it waits.
  static constexpr std::chrono::milliseconds kAbortCheckSlice{100};

  // extraCAFile: PEM certificate authorities trusted besides the system store
  // (empty: none).
  LinuxHTTPRequest(const std::wstring& method, const std::wstring& url,
                   const std::wstring& extraCAFile = std::wstring());
  ~LinuxHTTPRequest() override;
  LinuxHTTPRequest(const LinuxHTTPRequest&) = delete;
  LinuxHTTPRequest& operator=(const LinuxHTTPRequest&) = delete;

  void SetExtraCAFile(const std::wstring& path);

  void SetAuthenticator(boost::shared_ptr<IAuthenticator> authenticator) override;
  void SetResponseHandler(boost::shared_ptr<IResponseHandler> handler) override;
  boost::shared_ptr<IResponseHandler> GetResponseHandler() override;
  void SetBasicCredentials(const std::wstring& user, const std::wstring& password) override;
  void SetRequestContentType(const std::wstring& contentType) override;
  void SetRequestHeader(const std::wstring& name, const std::wstring& value) override;
  void SetProxySettings(boost::shared_ptr<ProxySettingsData>) override {}
  void SetKeepConnection(bool) override {}
  unsigned long GetTimeout() override;
  void SetTimeout(unsigned long seconds) override;

  void SendRequest() override;
  void CancelRequest() override {}
  void ReadWholeAnswer(unsigned long long limit) override;
  void SendRequest(boost::shared_ptr<IInputStream> body, unsigned long long length) override;
  void SendRequest(const void* data, unsigned long long length) override;

  std::wstring GetResponseHeader(const std::wstring& name) override;
  std::wstring GetAllResponseHeaders() override { return std::wstring(); }
  int GetHTTPResponseCode() override;
  std::wstring GetResponseContentType() override;
  int GetPlatformSpecificErrorCode() override;
  boost::shared_ptr<IInputStream> GetResponse() override;
  void Close() override {}

 private:
  // ICurlTransferEvents, on the worker thread.
  void OnResponseHeaders(long status, const HTTPHeaderList& headers) override;
  bool OnBodyData(const char* data, size_t length) override;
  size_t OnReadBody(char* buffer, size_t capacity, bool& stop) override;
  bool OnRewindBody() override;
  bool ShouldCancel() override { return cancelled_ || AbortRequested(); }
  bool AbortRequested() const { return abortCheck_ && abortCheck_->IsAborted(); }

  // Throws InternetException (code 1) after logging the message when the
  // request has started. REQUIRES: settingsMutex_ held.
  void RefuseIfStarted(const std::wstring& message);
  // Refuses a second send. Called first by every send, before the send
  // fields are touched.
  void MarkSent();
  void StartAndWait();
  // False when the headers could not be made (the failure is recorded).
  bool PrepareHeaders();
  void RunTransfer();
  void FailBeforeSend(std::exception_ptr failure);
  void Finish(CURLcode result, const CurlEasyTransfer& transfer);
  void WaitForHeaders();

  const std::wstring method_;
  const std::wstring url_;

  std::mutex settingsMutex_;
  bool sendCalled_ = false;
  bool started_ = false;
  HTTPHeaderList headers_;
  unsigned long timeout_ = 0;
  std::string extraCAFile_;
  boost::shared_ptr<IAuthenticator> authenticator_;
  boost::shared_ptr<IResponseHandler> responseHandler_;

  CurlTransferOptions options_;
  std::unique_ptr<RequestBodySource> bodySource_;
  std::atomic<bool> cancelled_{false};
  // 0: the answer streams from a transfer thread; else the send runs the transfer itself and
  // ends it once more than this many bytes of answer arrived.
  unsigned long long wholeAnswerLimit_ = 0;
  unsigned long long answerBytes_ = 0;
  boost::shared_ptr<IAbortOperationCheck> abortCheck_;

  const boost::shared_ptr<LinuxHTTPInputStream> response_;

  std::mutex waitMutex_;
  std::condition_variable waitCondition_;
  bool responseReceived_ = false;
  bool failed_ = false;
  bool bodyAborted_ = false;
  bool transferRunning_ = false;
  std::exception_ptr failure_;
  IResponseHandler::LowLevelErrorType errorType_ = IResponseHandler::kOtherFailure;
  int errorCode_ = 0;
  int status_ = 0;
  HTTPHeaderList responseHeaders_{", "};
};

}  // namespace ZEV
