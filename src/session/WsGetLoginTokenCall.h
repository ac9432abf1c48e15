#pragma once

#include <boost/function.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <string>

#include "serverapi/IServerCallback.h"

namespace ZEV {

class ILoginSession;
class IServerCall;

// The token call: GET /users/logintoken with the stored user name and password as HTTP basic
// credentials. One object per attempt. A refused answer is no exception: its status, message
// and error code stay readable; connection failures and an authenticator's refusal are thrown
// by ExecuteSynchronousCall.
//
// Thread contract: one thread at a time (the synchronous form runs on the caller's thread;
// the asynchronous form's callbacks run on the main thread).
class WsGetLoginTokenCall : public IServerCallback {
 public:
  static boost::shared_ptr<WsGetLoginTokenCall> CreateInstance(
      boost::shared_ptr<ILoginSession> session);

  virtual boost::shared_ptr<IServerCall> CreateServerCall(
      const boost::shared_ptr<ILoginSession>& session, bool asynchronous);
  // The token text, empty when none was obtained.
  std::wstring ExecuteSynchronousCall();
  void ExecuteCall(boost::function<void(bool)> completion);

  void OnCallComplete(unsigned int httpStatus,
                      boost::shared_ptr<boost::property_tree::wptree> response) override;
  void OnCallError(ErrorType error, unsigned int httpStatus) override;
  virtual void ProcessResponse();
  virtual void ProcessErrorResponse();

  boost::shared_ptr<boost::property_tree::wptree> Response() const { return response_; }
  unsigned int HttpStatus() const { return httpStatus_; }
  std::wstring ErrorMessage() const { return errorMessage_; }
  std::int64_t ErrorCode() const { return errorCode_; }
  std::wstring Token() const { return token_; }
  void SetToken(const std::wstring& token) { token_ = token; }
  void SetErrorMessage(const std::wstring& message) { errorMessage_ = message; }
  void SetHTTPStatus(unsigned int status) { httpStatus_ = status; }
  boost::shared_ptr<ILoginSession> GetSession() const { return session_; }

 protected:
  explicit WsGetLoginTokenCall(boost::shared_ptr<ILoginSession> session);
  boost::shared_ptr<IServerCallback> SelfAsCallback(bool asynchronous);

  boost::weak_ptr<WsGetLoginTokenCall> self_;

 private:
  boost::shared_ptr<ILoginSession> session_;
  boost::function<void(bool)> completion_;
  boost::shared_ptr<boost::property_tree::wptree> response_;
  ErrorType errorKind_ = static_cast<ErrorType>(0);
  std::wstring errorMessage_;
  std::int64_t errorCode_ = 0;
  unsigned int httpStatus_ = 0;
  boost::shared_ptr<IServerCall> serverCall_;
  std::wstring token_;
};

// The number in the answer's element at path; false when it is missing or no number.
bool ReadAnswerNumber(const boost::shared_ptr<boost::property_tree::wptree>& answer,
                      const wchar_t* path, std::int64_t& value);

}  // namespace ZEV
