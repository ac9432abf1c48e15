// The stored credentials and certificate: what is kept, and that what is no longer kept is
// deleted from the keychain layer rather than left behind.

#include <gtest/gtest.h>

#include <thread>

#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "session/Credentials.h"
#include "session/DSC.h"
#include "session/SAML.h"
#include "session/User.h"

namespace {

using ZEV::Credentials;
using ZEV::IPreferences;

class CredentialsTest : public testing::Test {
 protected:
  void TearDown() override {
    // The settings outlive a test, so whatever one test stored would otherwise be loaded by the
    // next.
    for (const wchar_t* key : {ZEV::kUsernameKey, ZEV::kAccessIdKey, ZEV::kSAMLCertKey,
                               Credentials::kIsSAMLKey, Credentials::kRememberKey}) {
      Prefs()->DeleteSetting(key);
    }
  }
  static boost::shared_ptr<IPreferences> Prefs() { return IPreferences::Instance(); }
  // The password stored for an account, read as a later start would.
  static std::wstring StoredPasswordOf(const std::wstring& user) {
    // The stored password is looked up under the user name currently in the settings. The name is
    // therefore swapped for the read and put back afterwards; if there was none, an empty name is
    // written.
    const std::wstring current = Prefs()->GetStringSetting(ZEV::kUsernameKey, L"");
    Prefs()->SetSetting(ZEV::kUsernameKey, user);
    const std::wstring password = Prefs()->GetStringSetting(ZEV::kAccessIdKey, L"");
    Prefs()->SetSetting(ZEV::kUsernameKey, current);
    return password;
  }

  boost::shared_ptr<Credentials> credentials_ = Credentials::CreateInstance();
};

// The certificate flag is set beforehand to show that saving a password turns it off. It is read
// back with a default of true, so a flag that was merely missing would fail the check.
TEST_F(CredentialsTest, RememberedCredentialsComeBackAtTheNextStart) {
  Prefs()->SetSetting(Credentials::kRememberKey, true);
  Prefs()->SetSetting(Credentials::kIsSAMLKey, true);
  credentials_->SetUsernameAndPassword(L"ada@example.com", L"pw 1");
  credentials_->SaveUsernameAndPassword();
  EXPECT_FALSE(Prefs()->GetBoolSetting(Credentials::kIsSAMLKey, true));

  // A new instance has nothing in memory, so what it returns can only come from the stored
  // settings.
  const auto loaded = Credentials::CreateInstance();
  loaded->LoadUsernameAndPassword();
  EXPECT_EQ(L"ada@example.com", loaded->Username());
  EXPECT_EQ(L"pw 1", loaded->Password());
  EXPECT_TRUE(loaded->HasUsernameAndPassword());
}

TEST_F(CredentialsTest, NotRememberingDeletesTheStoredPassword) {
  Prefs()->SetSetting(Credentials::kRememberKey, true);
  credentials_->SetUsernameAndPassword(L"ada@example.com", L"pw 1");
  credentials_->SaveUsernameAndPassword();
  // Makes sure a password really was stored; otherwise the later check for an empty one would pass
  // without proving anything.
  ASSERT_EQ(L"pw 1", StoredPasswordOf(L"ada@example.com"));

  Prefs()->SetSetting(Credentials::kRememberKey, false);
  // The object still holds the pair in memory, so it is this second save that must remove what the
  // first one stored.
  credentials_->SaveUsernameAndPassword();
  // The default "x" would come back if the setting were absent, so the user name must be stored as
  // an empty string.
  EXPECT_EQ(L"", Prefs()->GetStringSetting(ZEV::kUsernameKey, L"x"));
  EXPECT_EQ(L"", StoredPasswordOf(L"ada@example.com")) << "the secret stayed behind";
  const auto loaded = Credentials::CreateInstance();
  loaded->LoadUsernameAndPassword();
  EXPECT_FALSE(loaded->HasUsernameAndPassword());
}

// Passwords are stored per account, so writing bob's does not overwrite ada's. Saving has to
// delete the entry of the previous name itself, or it would remain under a name no longer in use.
TEST_F(CredentialsTest, ChangingTheUserNameRemovesTheOldAccountsSecret) {
  Prefs()->SetSetting(Credentials::kRememberKey, true);
  credentials_->SetUsernameAndPassword(L"ada@example.com", L"pw 1");
  credentials_->SaveUsernameAndPassword();
  credentials_->SetUsernameAndPassword(L"bob@example.com", L"pw 2");
  credentials_->SaveUsernameAndPassword();
  EXPECT_EQ(L"pw 2", StoredPasswordOf(L"bob@example.com"));
  EXPECT_EQ(L"", StoredPasswordOf(L"ada@example.com"));

  // An emptied password is deleted too, the user name kept.
  credentials_->ClearPassword();
  credentials_->SaveUsernameAndPassword();
  EXPECT_EQ(L"bob@example.com", Prefs()->GetStringSetting(ZEV::kUsernameKey, L""));
  EXPECT_EQ(L"", StoredPasswordOf(L"bob@example.com"));
}

TEST_F(CredentialsTest, HasUsernameAndPasswordNeedsBoth) {
  credentials_->SetUsernameAndPassword(L"ada@example.com", L"");
  EXPECT_FALSE(credentials_->HasUsernameAndPassword());
  credentials_->SetUsernameAndPassword(L"", L"pw");
  EXPECT_FALSE(credentials_->HasUsernameAndPassword());
}

// The writer alternates between a pair of one-character strings and a pair of eight-character
// strings. A reader that got the name from one and the password from the other would see lengths 1
// and 8. Before the first write both are empty, which also passes.
TEST_F(CredentialsTest, ReadersGetWholePairsWhileAnotherThreadChangesThem) {
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      credentials_->SetUsernameAndPassword(i % 2 ? L"a" : L"bbbbbbbb", i % 2 ? L"1" : L"22222222");
    }
    done = true;
  });
  while (!done.load()) {
    std::wstring user, password;
    // Both halves are fetched in one call; two separate calls could have a write fall between
    // them.
    credentials_->Get(user, password);
    ASSERT_EQ(user.size(), password.size()) << "a mixed pair";
  }
  writer.join();
}

// A certificate and a password exclude each other: setting the certificate empties the password in
// memory and in storage. New SAML instances are created along the way to check what was stored and
// not just what the first one remembers.
TEST_F(CredentialsTest, StoringACertificateReplacesThePasswordAndClearingDeletesIt) {
  Prefs()->SetSetting(Credentials::kRememberKey, true);
  credentials_->SetUsernameAndPassword(L"sso@example.com", L"pw");
  credentials_->SaveUsernameAndPassword();
  const auto saml = ZEV::SAML::CreateInstance(credentials_);
  EXPECT_FALSE(saml->HasSAMLCert());

  saml->SetSAMLCert(L"<Assertion/>");
  EXPECT_EQ(L"", credentials_->Password());
  EXPECT_EQ(L"", StoredPasswordOf(L"sso@example.com"));
  EXPECT_TRUE(saml->UserIsSAML());
  EXPECT_EQ(L"<Assertion/>", ZEV::SAML::CreateInstance(credentials_)->GetSAMLCert());

  saml->ClearSAMLCert();
  EXPECT_FALSE(saml->HasSAMLCert());
  EXPECT_FALSE(saml->UserIsSAML());
  EXPECT_FALSE(ZEV::SAML::CreateInstance(credentials_)->HasSAMLCert());

  // A stored certificate of one character is ignored.
  Prefs()->SetSetting(ZEV::kSAMLCertKey, L"x");
  EXPECT_FALSE(ZEV::SAML::CreateInstance(credentials_)->HasSAMLCert());
}

// The copy keeps its own properties when the original is cleared, and setting a name twice keeps
// the later value. A name never set reads as empty.
TEST(UserAndConnectorTest, UserPropertiesAndTheAbsentConnector) {
  const auto user = ZEV::User::CreateInstance();
  EXPECT_EQ(L"", user->GetProperty(L"never set"));
  user->SetProperty(L"a", L"1");
  user->SetProperty(L"a", L"2");
  user->SetWorkspaceId(L"1001");
  const ZEV::User copy = *user;
  user->ClearProperties();
  EXPECT_EQ(L"2", copy.GetProperty(L"a"));
  EXPECT_EQ(L"1001", copy.GetWorkspaceId());
  EXPECT_EQ(L"", user->GetProperty(L"a"));

  // The connector accepts its setters but its getters still answer false, 0 or empty. An index
  // beyond the host count of 0 gives an empty string too.
  const auto dsc = ZEV::DSC::CreateInstance();
  dsc->SetHasDscLogin(true);
  dsc->SetEmail(L"e@x.com");
  EXPECT_FALSE(dsc->GetHasDscSettings());
  EXPECT_FALSE(dsc->GetHasDscLogin());
  EXPECT_EQ(0, dsc->GetNumberOfDscHosts());
  EXPECT_EQ(L"", dsc->GetEmail());
  EXPECT_EQ(L"", dsc->GetDscHostByIndex(3));
}

}  // namespace
