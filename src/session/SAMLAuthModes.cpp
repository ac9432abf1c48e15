// The sign-in modes question of the certificate store.

#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "session/ILoginSession.h"
#include "session/SAML.h"
#include "session/WsGetAuthModes.h"

namespace ZEV {

// Assigning to the weak member adds no owner, and an empty pointer is accepted: later questions
// then fail at once instead of reaching a server.
void SAML::SetSession(const boost::shared_ptr<ILoginSession>& session) { session_ = session; }

// The callback is stored first because both paths below report through answer_. Without a session
// the old query is dropped before the completion runs, so its result cannot turn the failure into
// kNotRegistered.
void SAML::AskIfEmailIsForSAMLUser(const std::wstring& email, AnswerCallback answer) {
  answer_ = std::move(answer);
  const boost::shared_ptr<ILoginSession> session = session_.lock();
  if (!session) {
    currentQuery_.reset();
    OnGetGetAuthModesCallComplete(false);
    return;
  }
  // The query holds this object weakly so that a pending question does not keep it alive.
  const boost::weak_ptr<SAML> self = self_;
  boost::shared_ptr<WsGetAuthModes> query =
      WsGetAuthModes::CreateInstance(session, email, [self](bool success) {
        if (const boost::shared_ptr<SAML> saml = self.lock()) {
          saml->OnGetGetAuthModesCallComplete(success);
        }
      });
  // The completion reads the modes and the error text from currentQuery_, so the member must be
  // set before the call starts.
  currentQuery_ = query;
  query->ExecuteCall();
}

// Comparison is exact and order does not matter. "SAML" with "OWA" gives kSAMLOrOtherMode, "SAML"
// alone kSAMLOnly, and "OWA" alone or an empty list kNoSAML.
SAML::UseSAMLRequestStatus SAML::VerdictForModes(const std::vector<std::wstring>& modes) {
  bool samlFound = false;
  bool otherFound = false;
  for (const std::wstring& mode : modes) {
    if (mode == L"SAML") {
      samlFound = true;
    } else if (mode == L"MANUAL" || mode == L"OWA") {
      otherFound = true;
    }
  }
  if (!samlFound) {
    return kNoSAML;
  }
  return otherFound ? kSAMLOrOtherMode : kSAMLOnly;
}

// kRequestFailed is the starting value and stays when there is no query or an unexplained failure.
// Text accompanies only kNotRegistered; the other verdicts carry an empty message.
void SAML::OnGetGetAuthModesCallComplete(bool success) {
  UseSAMLRequestStatus status = kRequestFailed;
  std::wstring message;
  if (success && currentQuery_) {
    status = VerdictForModes(currentQuery_->GetAuthModes());
  } else if (currentQuery_ && currentQuery_->UserNotRegistered()) {
    status = kNotRegistered;
    message = currentQuery_->ErrorMessage();
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn,
               L"SAML::OnGetGetAuthModesCallComplete: status " << static_cast<int>(status));
  if (answer_) {
    answer_(status, message);
  }
}

}  // namespace ZEV
