#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "serverapi/IServerCall.h"
#include "serverapi/IServerCallback.h"
#include "serverapi/ServerCallManager.h"

namespace ZEV {

class IAuthenticator;
class ICrossThreadMarshaller;
class IHTTPRequest;
class IPendingServerCallRegistry;
class IServerCallSession;
class RetryController;

// One REST request of the system: builds the URL and the arguments for its destination,
// authenticates every HTTP request through its authenticator, and sends again where the
// protocol asks for it: after a 401 (new sign-in, at most three resends), after a 403 that
// refuses the signature's clock (clock corrected, one resend; a second such refusal ends the
// call with ForbiddenException), and, for synchronous workspace calls, after failures that
// may pass (RetryController).
//
// Thread contract: a call is configured and run by one thread at a time. A synchronous run
// works on the caller's thread. An asynchronous run works on a thread of its own (worker_)
// and hands its outcome, then FinalizeAsyncCall, to the main thread in that order; callback_
// is touched only on the main thread once the run started. The call number counter is one
// atomic, shared by all threads.
class AuthenticatingServerCall : public IServerCall {
 public:
  enum StreamingType : int { kStreamResponse = 1, kReadResponse = 2 };
  enum CallSynchronicity : int { kSynchronous = 1, kAsynchronous = 2 };

  static boost::shared_ptr<AuthenticatingServerCall> CreateInstance(
      boost::shared_ptr<IServerCallSession> session, ServerCallManager::CallDestination destination,
      ServerCallManager::Verb verb, const std::wstring& methodPath, const std::wstring& apiPath,
      boost::shared_ptr<boost::property_tree::wptree> arguments,
      boost::shared_ptr<IServerCallback> callback,
      boost::shared_ptr<IPendingServerCallRegistry> registry);
  ~AuthenticatingServerCall() override;

  void AddHeader(const std::wstring& name, const std::wstring& value) override;
  boost::shared_ptr<IResponseHandler> GetResponseHandler() override { return responseHandler_; }
  void SetResponseHandler(boost::shared_ptr<IResponseHandler> handler) override;
  unsigned int GetHTTPStatus() override;
  std::wstring GetResponseHeader(const std::wstring& name) override;
  boost::shared_ptr<boost::property_tree::wptree> ExecuteSynchronousCall() override;
  boost::shared_ptr<boost::property_tree::wptree> ExecuteSynchronousCall(
      boost::shared_ptr<IInputStream> body, unsigned long long length) override;
  boost::shared_ptr<IInputStream> ExecuteSynchronousInputStreamCall() override;
  void ExecuteAsynchronousCall() override;
  void ExecuteAsynchronousCall(boost::shared_ptr<IInputStream> body,
                               unsigned long long length) override;
  boost::shared_ptr<boost::property_tree::wptree> GetResponseData() override;
  boost::shared_ptr<boost::property_tree::wptree> GetProgress() override { return {}; }
  void Abort() override {}

  virtual std::wstring GetResponseString();

  int GetCallNumber() const { return callNumber_; }
  // The URL every request of the call goes to.
  const std::wstring& GetURL() const { return url_; }

 private:
  class AuthServerResponseStream;

  AuthenticatingServerCall(boost::shared_ptr<IServerCallSession> session,
                           ServerCallManager::CallDestination destination,
                           ServerCallManager::Verb verb, std::wstring methodPath,
                           std::wstring apiPath,
                           boost::shared_ptr<boost::property_tree::wptree> arguments,
                           boost::shared_ptr<IServerCallback> callback,
                           boost::shared_ptr<IPendingServerCallRegistry> registry);

  void Initialize();
  // One send: a new request, authenticated and sent; returns once the response headers are in.
  void InitializeCall();
  // Sends, re-authenticates and corrects the clock; returns the body stream for
  // kStreamResponse with a good status, else reads and parses the answer and returns empty.
  boost::shared_ptr<IInputStream> DoCall(StreamingType streaming);
  // Runs one more send and returns its status.
  int SendAndRecordStatus();
  void CloseRequest();
  bool IsUnderRetryController() const;

  void LogRequest(CallSynchronicity synchronicity);
  void LogException(const std::exception& e, long code, const std::wstring& text);

  // Asynchronous run (AuthenticatingServerCallAsync.cpp).
  void StartAsynchronousRun();
  void RunInBackground();
  void Post(void (AuthenticatingServerCall::*step)());
  void OnCallCompleteInMainThread();
  void OnCallErrorInMainThread();
  void OnNetworkNotAvailableInMainThread();
  void OnAuthenticationFailedInMainThread();
  void Deliver(IServerCallback::ErrorType error);
  void FinalizeAsyncCall();

  boost::weak_ptr<AuthenticatingServerCall> self_;
  boost::shared_ptr<IHTTPRequest> request_;
  boost::shared_ptr<IResponseHandler> responseHandler_;
  boost::shared_ptr<IServerCallSession> session_;
  const ServerCallManager::CallDestination destination_;
  const ServerCallManager::Verb verb_;
  const std::wstring methodPath_;
  const std::wstring apiPath_;
  boost::shared_ptr<boost::property_tree::wptree> arguments_;
  boost::shared_ptr<IInputStream> bodySource_;
  unsigned long long bodyLength_ = 0;
  boost::shared_ptr<IServerCallback> callback_;
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
  std::unique_ptr<std::thread> worker_;
  boost::shared_ptr<ICrossThreadMarshaller> marshaller_;
  boost::shared_ptr<IPendingServerCallRegistry> registry_;
  boost::shared_ptr<IAuthenticator> authenticator_;
  boost::shared_ptr<RetryController> retryController_;
  std::wstring url_;
  // The URL as logged: its query holds the loggable arguments only.
  std::wstring loggableURL_;
  std::string body_;
  std::wstring bodyText_;
  std::wstring loggableArguments_;
  const int callNumber_;
  int attempt_ = 0;
  // The answer's limit when DoCall reads it whole (ReadWholeAnswer), 0 when it streams it.
  unsigned long long wholeAnswerLimit_ = 0;

  static std::atomic<int> nextCallNumber_;
};

}  // namespace ZEV
