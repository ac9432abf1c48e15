#pragma once

#include <cstdint>

#include "serverapi/calls/OneShotServerCall.h"

namespace ZEV {

// POST "/a2/users" without credentials, with "name", "email" and "password": creates an
// account. After a failure ErrorMessage() and ErrorCode() hold the server's "message" and
// "errorCode" from its "createUserResponse"; "Unable to access Tarnwick" (the code left as it
// was) when that document lacks one of them or holds a code that is no number; an empty
// message and 0 when no answer arrived at all.
//
// Thread contract: see OneShotServerCall (asynchronous, main thread).
class WSPostUsersCall : public OneShotServerCall {
 public:
  static boost::shared_ptr<WSPostUsersCall> CreateInstance(
      boost::shared_ptr<IWorkspaceSession> session, const std::wstring& name,
      const std::wstring& email, const std::wstring& password) {
    return Create<WSPostUsersCall>(std::move(session), name, email, password);
  }
  void ExecuteCall(Completion completion);

  std::wstring ErrorMessage() const { return errorMessage_; }
  std::int64_t ErrorCode() const { return errorCode_; }

  // The answer is kept whatever its status; a failing one is read as a refusal.
  void OnCallComplete(unsigned int httpStatus, boost::shared_ptr<Tree> response) override;
  void OnCallError(ErrorType error, unsigned int httpStatus) override;

 private:
  friend class OneShotServerCall;
  WSPostUsersCall(boost::shared_ptr<IWorkspaceSession> session, std::wstring name,
                  std::wstring email, std::wstring password);
  void ProcessErrorResponse();

  std::wstring name_;
  std::wstring email_;
  std::wstring password_;
  std::wstring errorMessage_;
  std::int64_t errorCode_ = 0;
};

}  // namespace ZEV
