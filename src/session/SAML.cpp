/*
 * Keeps the SAML certificate in memory and, encrypted, in the preferences. Creation loads the
 * stored value, SetSAMLCert replaces or removes it in both places, and the sign-in asks for it
 * through the getters. mutex_ guards the certificate and its flag.
 */
#include "session/SAML.h"

#include "foundation/DataProtection.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/options/OptionManagement.h"
#include "session/Credentials.h"

namespace ZEV {

boost::shared_ptr<SAML> SAML::CreateInstance(boost::shared_ptr<Credentials> credentials) {
  boost::shared_ptr<SAML> saml(new SAML(std::move(credentials)));
  saml->self_ = saml;
  saml->LoadSAMLSettings();
  return saml;
}

SAML::SAML(boost::shared_ptr<Credentials> credentials) : credentials_(std::move(credentials)) {}

void SAML::LoadSAMLSettings() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::wstring stored;
  try {
    stored = IPreferences::Instance()->GetStringSetting(kSAMLCertKey, L"");
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSignIn, L"CATCH: SAML::LoadSAMLSettings");
    return;
  }
  // Values shorter than two characters count as no certificate; SetSAMLCert uses the same limit
  // before it stores one.
  if (stored.size() < 2) {
    certificate_.clear();
    hasCertificate_ = false;
    return;
  }
  try {
    certificate_ = DecryptString(kCredentialProtectionKey, stored);
    hasCertificate_ = true;
  } catch (const std::exception& e) {
    certificate_.clear();
    hasCertificate_ = false;
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSignIn,
                 L"CATCH: SAML::LoadSAMLSettings: SAML cert strings had problems. " << e.what());
  }
}

// An empty certificate removes the stored one and clears the SAML flag.
void SAML::SetSAMLCert(const std::wstring& certificate) {
  std::lock_guard<std::mutex> lock(mutex_);
  certificate_ = certificate;
  hasCertificate_ = !certificate.empty();
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  if (certificate.empty()) {
    preferences->DeleteSetting(kSAMLCertKey);
    preferences->SetSetting(Credentials::kIsSAMLKey, false);
    return;
  }
  const std::wstring encrypted = EncryptString(kCredentialProtectionKey, certificate);
  // On this path the new certificate stays usable in memory, while the preferences and the
  // password are left unchanged.
  if (encrypted.size() < 2) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSignIn,
                 L"ERROR: SAML::SetSAMLCert: the encrypted value too short");
    return;
  }
  // The certificate replaces the password, so the cleared password is saved as well.
  if (credentials_) {
    credentials_->ClearPassword();
    credentials_->SaveUsernameAndPassword();
  }
  preferences->SetSetting(kSAMLCertKey, encrypted);
  preferences->SetSetting(Credentials::kIsSAMLKey, true);
}

bool SAML::HasSAMLCert() {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasCertificate_;
}

std::wstring SAML::GetSAMLCert() {
  std::lock_guard<std::mutex> lock(mutex_);
  return certificate_;
}

// Reads the stored flag, not the certificate in memory.
bool SAML::UserIsSAML() {
  return IPreferences::Instance()->GetBoolSetting(Credentials::kIsSAMLKey, false);
}

void SAML::SetOptions(const boost::shared_ptr<OptionManagement>& options) { options_ = options; }

std::wstring SAML::GetUrlForSAMLLoginPage() {
  // The options are held weakly; once they are gone, a freshly built OptionInformation supplies
  // the address.
  const boost::shared_ptr<OptionManagement> options = options_.lock();
  const std::wstring page = (options ? options->GetOptionByType(kOptionLinkSSOLogin)
                                     : OptionInformation(kOptionLinkSSOLogin))
                                .GetStringValue();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn, L"SAML IDP URL = " << page);
  return page;
}

}  // namespace ZEV
