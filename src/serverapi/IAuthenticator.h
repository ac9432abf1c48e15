#pragma once

namespace ZEV {

class IHTTPRequest;

// Puts the credentials of one server call on each of its requests. The
// authentication layer implements it (session token, no credentials, HTTP
// basic credentials).
class IAuthenticator {
 public:
  virtual ~IAuthenticator() = default;

  // Called on the request's worker thread just before it is sent; adds the
  // authentication headers and the request signature through
  // IHTTPRequest::SetRequestHeader or SetBasicCredentials. May block while a
  // sign-in runs. Whatever it throws ends the send with that exception on the
  // sending thread.
  virtual void FillHeaders(IHTTPRequest* request) = 0;
  // Asked after a 401: true when the call is to be sent again.
  virtual bool Reauthenticate(int httpStatus, IHTTPRequest* request) = 0;
  // The number of the sign-in token FillHeaders used; 0 when none.
  virtual long GetLastTokenNumberUsed() = 0;
};

}  // namespace ZEV
