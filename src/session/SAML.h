#pragma once

#include <boost/shared_ptr.hpp>
#include <mutex>
#include <string>

namespace ZEV {

class Credentials;

// The single-sign-on certificate (the identity provider's SAML answer captured by the login
// window), kept in memory and stored between runs under "SAMLCert" (kept by the preference
// store in the keychain layer under the stored user name), with "IsSAML" recording that the
// account signs in by single sign-on.
//
// Thread contract: mutex_ guards the certificate and its flag; any thread may call every
// operation. SetSAMLCert holds mutex_ while it saves the credentials (whose own lock comes
// second; nothing takes them in the other order).
class SAML {
 public:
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

 private:
  explicit SAML(boost::shared_ptr<Credentials> credentials);

  boost::shared_ptr<Credentials> credentials_;
  std::mutex mutex_;
  bool hasCertificate_ = false;  // guarded by mutex_
  std::wstring certificate_;     // guarded by mutex_
};

}  // namespace ZEV
