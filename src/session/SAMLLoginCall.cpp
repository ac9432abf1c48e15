/*
 * Trades a SAML assertion and an e-mail address for a login token. CreateServerCall wraps both in
 * an XML body and posts it through the session's call manager. ProcessResponse takes the token out
 * of the answer, or turns an answer without one into a 401. ProcessErrorResponse decides from the
 * status and error code whether the session's SAML object must forget its certificate, then leaves
 * the rest to the base class.
 */
#include "session/SAMLLoginCall.h"

#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "foundation/ProductStrings.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallArguments.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/ZOAPI.h"
#include "session/ILoginSession.h"
#include "session/SAML.h"

namespace ZEV {

namespace {

// For "a]]>b" the first pass copies "a]]", closes that section and opens another; the final return
// adds ">b". No section then contains the full terminator, and an XML parser joins the pieces back
// to the original text. A value without the terminator is returned unchanged.
std::wstring CDataContent(const std::wstring& value) {
  std::wstring safe;
  size_t start = 0;
  for (size_t end; (end = value.find(L"]]>", start)) != std::wstring::npos; start = end + 2) {
    safe += value.substr(start, end + 2 - start);
    safe += L"]]><![CDATA[";
  }
  return safe + value.substr(start);
}

}  // namespace

boost::shared_ptr<SAMLLoginCall> SAMLLoginCall::CreateInstance(
    boost::shared_ptr<ILoginSession> session, const std::wstring& samlData,
    const std::wstring& email) {
  boost::shared_ptr<SAMLLoginCall> call(new SAMLLoginCall(std::move(session), samlData, email));
  // This cannot move into the constructor, because no shared_ptr owns the object until the line
  // above has finished.
  call->self_ = call;
  return call;
}

SAMLLoginCall::SAMLLoginCall(boost::shared_ptr<ILoginSession> session, std::wstring samlData,
                             std::wstring email)
    : WsGetLoginTokenCall(std::move(session)),
      samlData_(std::move(samlData)),
      email_(std::move(email)) {}

std::wstring SAMLLoginCall::BuildBody(const std::wstring& email, const std::wstring& samlData) {
  return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><loginSamlInput><email><![CDATA[" +
         CDataContent(email) + L"]]></email><samlData><![CDATA[" + CDataContent(samlData) +
         L"]]></samlData></loginSamlInput>";
}

boost::shared_ptr<IServerCall> SAMLLoginCall::CreateServerCall(
    const boost::shared_ptr<ILoginSession>& session, bool asynchronous) {
  boost::shared_ptr<boost::property_tree::wptree> arguments(new boost::property_tree::wptree);
  // push_back takes the key literally, whereas put would read dots in it as a path. The whole XML
  // text is the data of this one node.
  arguments->push_back(boost::property_tree::wptree::value_type(
      ServerCallArguments::kPostAsIsKey,
      boost::property_tree::wptree(BuildBody(email_, samlData_))));
  const boost::shared_ptr<IServerCall> call = session->GetCallManager()->CreateCall(
      ServerCallManager::kUnauthenticatedAPI, ServerCallManager::kPOST,
      ZOAPI::GetMethodString(ZOAPI::kGetLoginSAML),
      ZOAPI::GetAPIPathString(ZOAPI::kPOST, ZOAPI::kGetLoginSAML), arguments,
      SelfAsCallback(asynchronous));
  call->AddHeader(L"Content-type", L"application/xml; charset=UTF-8");
  return call;
}

// An absent response tree and a missing token node are handled alike: both end with the error text
// and status 401, whatever status the server sent.
void SAMLLoginCall::ProcessResponse() {
  const boost::optional<std::wstring> token =
      Response() ? Response()->get_optional<std::wstring>(L"authenticationResponse.authToken")
                 : boost::none;
  if (token) {
    SetToken(*token);
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSignIn,
               L"CATCH: SAMLLoginCall::ProcessResponse: No such node "
               L"(authenticationResponse.authToken) - treating as 401");
  SetErrorMessage(String::kServerNoAccessSAMLErrorMsg);
  SetHTTPStatus(401);
}

// A 401 clears the certificate. A 420 does so only when its error code is unreadable or is 16342
// or 6315; a 420 with code 1000, or a 500, keeps it for another attempt. The base handling runs in
// each case, after the clearing.
void SAMLLoginCall::ProcessErrorResponse() {
  const boost::shared_ptr<SAML> saml = GetSession()->GetSAML();
  bool clear = HttpStatus() == 401;
  if (HttpStatus() == 420) {
    std::int64_t code = 0;
    if (!ReadAnswerNumber(Response(), L"authenticationResponse.errorCode", code)) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSignIn,
                   L"CATCH: SAMLLoginCall::ProcessErrorResponse: Clearing SAML cert");
      clear = true;
    } else if (code == 16342 || code == 6315) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn,
                   L"SAMLLoginCall::ProcessErrorResponse: Clearing SAML cert due to " << code);
      clear = true;
    }
  }
  if (clear && saml) {
    saml->ClearSAMLCert();
  }
  WsGetLoginTokenCall::ProcessErrorResponse();
}

}  // namespace ZEV
