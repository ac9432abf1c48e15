#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <mutex>
#include <string>

#include "serverapi/IResponseHandler.h"

namespace ZEV {

class ISession;

// The response handler of every server call: records the status, parses the
// body as XML (leaving unread a body nested deeper than XmlNestingCheck
// allows), reads the standard elements ("errorCode", "message", "txnId",
// "httpStatusCode", "httpStatus") of the answer, logs it with its secrets
// masked, and maps an unsuccessful status to an exception:
//   403 with errorCode 12000, 200-299, 304  no exception
//   401                                     AuthenticationFailedException
//   403                                     ForbiddenException
//   502, 504                                InternetConnectionFailure (no domain, status as code)
//   507                                     InsufficientStorageException
//   any other                               ServerException
//
// Thread contract: the thread running the call drives the handler and alone
// writes the status fields. mutex_ guards tree_, parsed_, header_ and
// response_, so their getters may be called from another thread (for
// example the main thread reading an asynchronous call's answer).
class DefaultResponseHandler : public IResponseHandler {
 public:
  // The error code of a request signature the server refused for the clock.
  static constexpr int kSecuritySignatureErrorCode = 12000;

  static boost::shared_ptr<DefaultResponseHandler> CreateInstance(
      boost::shared_ptr<ISession> session);

  void SetCallNumber(int callNumber) override { callNumber_ = callNumber; }
  void OnRequestComplete(boost::shared_ptr<IHTTPRequest> request) override;
  void OnDataDownloaded(boost::shared_ptr<IHTTPRequest> request, const std::string& body) override;
  [[noreturn]] void HandleLowLevelError(IHTTPRequest* request, const std::wstring& domain,
                                        LowLevelErrorType type, int code) override;
  int HttpStatus() override { return httpStatus_; }
  boost::shared_ptr<boost::property_tree::wptree> ResponseAsPropertyTree() override;
  std::wstring Header() override;
  std::wstring ResponseString() override;
  bool HasSecuritySignatureError() override { return errorCode_ == kSecuritySignatureErrorCode; }
  std::wstring GetZQITxnID() override { return txnId_; }
  int GetZQIErrorCode() override { return errorCode_; }
  std::wstring GetZQIErrorMessage() override { return message_; }
  int GetZQIHttpStatus() override { return apiHttpStatus_; }
  std::wstring GetZQIHttpStatusStr() override { return apiHttpStatusText_; }
  void ThrowOnHttpStatusCheck(bool throwOnStatus) override { throwOnStatus_ = throwOnStatus; }
  boost::shared_ptr<boost::property_tree::wptree> GetRequiredResponseTree() override;

  // One line at level Detail in "ServrCall": "Response(<call>) <status> \n"
  // and the answer as it came, secrets masked.
  virtual void LogResponse();
  // Reads the standard elements, then throws as the table above says.
  virtual void CheckHttpStatusAndThrowIfNecessary();

 protected:
  explicit DefaultResponseHandler(boost::shared_ptr<ISession> session);

 private:
  void ReadStandardElements();

  boost::shared_ptr<ISession> session_;
  int callNumber_ = -1;
  int httpStatus_ = 0;
  int errorCode_ = 0;
  int apiHttpStatus_ = 0;
  std::wstring message_;
  std::wstring txnId_;
  std::wstring apiHttpStatusText_;
  std::mutex mutex_;
  std::wstring header_;
  std::wstring response_;
  boost::shared_ptr<boost::property_tree::wptree> tree_;
  bool parsed_ = false;
  bool throwOnStatus_ = true;
};

}  // namespace ZEV
