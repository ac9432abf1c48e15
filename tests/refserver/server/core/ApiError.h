#pragma once

#include <stdexcept>
#include <string>

namespace ZEVRef {

// A refusal of one request: the HTTP status, the service's error code and the text that go into
// the error document. `root` names the document element (callers that read a specific answer
// element, such as the sign-in calls, get their own); `sysMessage` is sent only when not empty.
class ApiError : public std::runtime_error {
 public:
  ApiError(int httpStatus, int errorCode, const std::string& message,
           std::string root = "errorResponse", std::string sysMessage = std::string())
      : std::runtime_error(message),
        httpStatus_(httpStatus),
        errorCode_(errorCode),
        root_(std::move(root)),
        sysMessage_(std::move(sysMessage)) {}

  int HttpStatus() const { return httpStatus_; }
  int ErrorCode() const { return errorCode_; }
  const std::string& Root() const { return root_; }
  const std::string& SysMessage() const { return sysMessage_; }

 private:
  int httpStatus_;
  int errorCode_;
  std::string root_;
  std::string sysMessage_;
};

}  // namespace ZEVRef
