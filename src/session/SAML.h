#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <mutex>
#include <string>
#include <vector>

namespace ZEV {

class Credentials;
class ILoginSession;
class OptionManagement;
class WsGetAuthModes;

// The single-sign-on certificate (the identity provider's SAML answer captured by the login
// window), kept in memory and stored between runs under "SAMLCert" (kept by the preference
// store in the keychain layer under the stored user name), with "IsSAML" recording that the
// account signs in by single sign-on.
//
// It also asks the server which sign-in modes an e-mail address has (one question at a time;
// a new question replaces the current one and its answer callback).
//
// Thread contract: mutex_ guards the certificate and its flag; any thread may call every
// certificate operation. SetSession, AskIfEmailIsForSAMLUser and its answer run on the main
// thread. SetSAMLCert holds mutex_ while it saves the credentials (whose own lock comes
// second; nothing takes them in the other order).
class SAML {
 public:
  enum AuthMode : int { kManual = 0, kSAML = 1, kAD = 2, kOWA = 3 };
  enum UseSAMLRequestStatus : int {
    kSAMLOnly = 0,
    kSAMLOrOtherMode = 1,
    kNoSAML = 2,
    kNotRegistered = 3,
    kRequestFailed = 4,
  };
  using AnswerCallback = boost::function<void(UseSAMLRequestStatus, const std::wstring&)>;

  static boost::shared_ptr<SAML> CreateInstance(boost::shared_ptr<Credentials> credentials);
  virtual ~SAML() = default;

  void LoadSAMLSettings();
  // Keeps and stores a certificate: the password is forgotten and the credentials saved
  // (single sign-on replaces the password), then the certificate is stored and "IsSAML" set.
  // An empty certificate clears it: the stored copy is deleted and "IsSAML" reset, so a
  // refused assertion is not loaded and sent again at the next start.
  void SetSAMLCert(const std::wstring& certificate);
  void ClearSAMLCert() { SetSAMLCert(std::wstring()); }
  bool HasSAMLCert();
  std::wstring GetSAMLCert();
  bool UserIsSAML();

  // The session whose call manager sends the sign-in modes question (held weakly: the
  // session owns this object).
  void SetSession(const boost::shared_ptr<ILoginSession>& session);
  // Asks the server about the address; the verdict reaches answer later, on the main thread.
  // Without a session the answer is kRequestFailed at once.
  void AskIfEmailIsForSAMLUser(const std::wstring& email, AnswerCallback answer);
  // The verdict for the mode words of a successful answer.
  static UseSAMLRequestStatus VerdictForModes(const std::vector<std::wstring>& modes);

  // The options the server pushes (held weakly: the session owns them).
  void SetOptions(const boost::shared_ptr<OptionManagement>& options);
  // The identity provider's sign-in page: the server-pushed link option, or its default (the
  // web site's single-sign-on page) while none was pushed. Any thread.
  std::wstring GetUrlForSAMLLoginPage();

 private:
  explicit SAML(boost::shared_ptr<Credentials> credentials);

  void OnGetGetAuthModesCallComplete(bool success);

  boost::shared_ptr<Credentials> credentials_;
  // Main thread only.
  boost::weak_ptr<SAML> self_;
  boost::weak_ptr<ILoginSession> session_;
  boost::weak_ptr<OptionManagement> options_;  // set once, before other threads use it
  boost::shared_ptr<WsGetAuthModes> currentQuery_;
  AnswerCallback answer_;
  std::mutex mutex_;
  bool hasCertificate_ = false;  // guarded by mutex_
  std::wstring certificate_;     // guarded by mutex_
};

}  // namespace ZEV
