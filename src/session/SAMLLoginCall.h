#pragma once

#include <string>

#include "session/WsGetLoginTokenCall.h"

namespace ZEV {

// The single-sign-on login: POST /users/login-saml with the e-mail address and the SAML
// assertion in an XML body; a refused assertion is forgotten (also in its stored form).
class SAMLLoginCall : public WsGetLoginTokenCall {
 public:
  static boost::shared_ptr<SAMLLoginCall> CreateInstance(boost::shared_ptr<ILoginSession> session,
                                                         const std::wstring& samlData,
                                                         const std::wstring& email);

  // The request body. Each value goes into a CDATA section; a "]]>" inside it is split across
  // two sections so that the value cannot end its section and add elements.
  static std::wstring BuildBody(const std::wstring& email, const std::wstring& samlData);

  boost::shared_ptr<IServerCall> CreateServerCall(const boost::shared_ptr<ILoginSession>& session,
                                                  bool asynchronous) override;
  void ProcessResponse() override;
  void ProcessErrorResponse() override;

 private:
  SAMLLoginCall(boost::shared_ptr<ILoginSession> session, std::wstring samlData,
                std::wstring email);

  std::wstring samlData_;
  std::wstring email_;
};

}  // namespace ZEV
