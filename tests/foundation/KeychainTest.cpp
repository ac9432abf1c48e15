// ctest-label: component
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "LogTestFiles.h"
#include "foundation/IConfiguration.h"
#include "foundation/IKeychain.h"
#include "foundation/Log.h"
#include "foundation/LogFile.h"
#include "foundation/TextUtils.h"
#include "platform/keychain/FallbackKeychain.h"
#include "platform/keychain/FileKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"
#include "platform/settings/LinuxPreferences.h"
#include "support/TempHome.h"

namespace {

using ZEVTest::DefaultLogPath;
using ZEVTest::ReadFile;

using ZEV::kKeychainServiceCorporateSignOn;
using ZEV::kKeychainServiceTarnwick;

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// Gives the nine permission bits, or 0 if the path cannot be examined, so a missing file fails a
// comparison with 0600 instead of passing unnoticed.
unsigned int Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Sets or clears an environment variable for the scope.
class ScopedEnv {
 public:
  // A null value unsets the variable. The old value is copied before the change, because the
  // pointer from getenv need not survive a setenv.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was not set before is unset again, not left as an empty string.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the callers here pass
  // literals.
  const char* name_;
  // Empty optional means the variable was not set, which differs from being set to an empty text.
  std::optional<std::string> old_;
};

TEST(KeychainServiceNameTest, TwoServices) {
  EXPECT_STREQ(ZEV::KeychainServiceName(kKeychainServiceTarnwick), L"Tarnwick");
  EXPECT_STREQ(ZEV::KeychainServiceName(kKeychainServiceCorporateSignOn),
               L"TarnwickCorporateSignOn");
}

TEST(FileKeychainTest, StoresPerServiceAndAccountInAnOwnerOnlyFile) {
  ZEVTest::TempDir dir;
  const std::string path = dir.Sub("share/Tarnwick/secrets.json");
  ZEV::FileKeychain keychain(path);
  std::wstring secret;
  // Neither the file nor its folders exist yet; looking something up then is simply a miss.
  EXPECT_FALSE(keychain.Find(kKeychainServiceTarnwick, L"alice", secret));

  // The secret mixes a character of two UTF-8 bytes with one of four, so a lossy conversion on the
  // way to the file or back would show.
  ASSERT_TRUE(keychain.Store(kKeychainServiceTarnwick, L"alice", L"pw-\u00e4\U0001F511"));
  ASSERT_TRUE(keychain.Store(kKeychainServiceCorporateSignOn, L"alice", L"cert-a"));
  // The colon in the account must not be mistaken for a separator between service and account.
  ASSERT_TRUE(keychain.Store(kKeychainServiceTarnwick, L"bob:x", L"pw-b"));
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(dir.Sub("share/Tarnwick")), 0700u);

  // Another instance (a restart) sees the same items.
  ZEV::FileKeychain again(path);
  ASSERT_TRUE(again.Find(kKeychainServiceTarnwick, L"alice", secret));
  EXPECT_EQ(secret, L"pw-\u00e4\U0001F511");
  ASSERT_TRUE(again.Find(kKeychainServiceCorporateSignOn, L"alice", secret));
  EXPECT_EQ(secret, L"cert-a");
  ASSERT_TRUE(again.Find(kKeychainServiceTarnwick, L"bob:x", secret));
  EXPECT_EQ(secret, L"pw-b");
  // The account exists under the other service only; an item is found by both parts together.
  EXPECT_FALSE(again.Find(kKeychainServiceCorporateSignOn, L"bob:x", secret));

  // Replace, then remove; removing what is not there is no failure.
  ASSERT_TRUE(again.Store(kKeychainServiceTarnwick, L"alice", L"pw-2"));
  // The replacement was written through the second instance and is read through the first, so an
  // instance must not answer from what it remembers of an older file.
  ASSERT_TRUE(keychain.Find(kKeychainServiceTarnwick, L"alice", secret));
  EXPECT_EQ(secret, L"pw-2");
  ASSERT_TRUE(keychain.Remove(kKeychainServiceTarnwick, L"alice"));
  EXPECT_FALSE(keychain.Find(kKeychainServiceTarnwick, L"alice", secret));
  EXPECT_TRUE(keychain.Remove(kKeychainServiceTarnwick, L"nobody"));
  // The mode is checked again because the file has been rewritten several times since the first
  // check.
  EXPECT_EQ(Mode(path), 0600u);

  // Empty data counts as no item.
  ASSERT_TRUE(keychain.Store(kKeychainServiceTarnwick, L"empty", L""));
  EXPECT_FALSE(keychain.Find(kKeychainServiceTarnwick, L"empty", secret));
}

TEST(FileKeychainTest, CorruptFileIsKeptAsideAndStoringWorksOn) {
  ZEVTest::TempDir dir;
  const std::string path = dir.Sub("secrets.json");
  // The temporary stream is closed at the end of this statement, so the broken text is on disk
  // before the keychain looks at it.
  std::ofstream(path) << "{ broken";
  ZEV::FileKeychain keychain(path);
  std::wstring secret;
  EXPECT_FALSE(keychain.Find(kKeychainServiceTarnwick, L"User", secret));
  ASSERT_TRUE(keychain.Store(kKeychainServiceTarnwick, L"User", L"pw"));
  ASSERT_TRUE(keychain.Find(kKeychainServiceTarnwick, L"User", secret));
  EXPECT_EQ(secret, L"pw");
}

TEST(KeychainFactoryTest, WithoutASessionBusSecretsGoToTheFileWithOneWarning) {
  // Passing null takes the variable away, which is what makes CreateDefault choose the file below.
  ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const std::string warning = "secrets are protected by file permissions only";
  // The log is shared by the whole test program, so the test counts the lines already there and
  // later compares only the difference.
  const size_t before = Count(ReadFile(DefaultLogPath()), warning);

  boost::shared_ptr<ZEV::IKeychain> keychain = ZEV::IKeychain::CreateDefault();
  ASSERT_TRUE(keychain);
  EXPECT_STREQ(keychain->Kind(), L"file");
  auto* file = dynamic_cast<ZEV::FileKeychain*>(keychain.get());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Path(), std::string(std::getenv("XDG_DATA_HOME")) + "/Tarnwick/secrets.json");

  // One store chooses once: many secret operations, one warning.
  ZEVTest::TempDir dir;
  ZEV::LinuxPreferences prefs(dir.Sub("preferences.json"));
  prefs.SetSetting(L"AccessId", L"pw-factory-1");
  prefs.GetStringSetting(L"AccessId", L"");
  prefs.SetSetting(L"SAMLCert", L"cert-factory-1");
  prefs.DeleteSetting(L"AccessId");
  // One of the two warnings comes from the CreateDefault call above and one from prefs, whose four
  // operations together add no more than that.
  EXPECT_EQ(Count(ReadFile(DefaultLogPath()), warning), before + 2);
  EXPECT_EQ(Mode(file->Path()), 0600u);
}

// A secret the Secret Service refuses (its unlock prompt cancelled) is kept in the owner-only
// file instead of being lost: the next start finds it. Here the refusing store is a real file
// store that cannot write (its folder is a file).
TEST(FallbackKeychainTest, ASecretTheFirstStoreRefusesIsKeptInTheSecondWithOneWarning) {
  ZEVTest::TempDir dir;
  std::ofstream(dir.Sub("not-a-folder")) << "x";
  // A regular file stands where the path needs a folder, so the system refuses to create anything
  // below it, whatever rights the test runs with.
  const auto refusing = boost::make_shared<ZEV::FileKeychain>(dir.Sub("not-a-folder/secrets.json"));
  const std::string filePath = dir.Sub("share/secrets.json");
  const std::string warning = "refused to keep a secret";
  const size_t before = Count(ReadFile(DefaultLogPath()), warning);
  {
    // The scope ends the first preferences and their keychain, so that the reads further down
    // cannot be served from their memory.
    auto keychain = boost::make_shared<ZEV::FallbackKeychain>(
        refusing, boost::make_shared<ZEV::FileKeychain>(filePath));
    ZEV::LinuxPreferences prefs(dir.Sub("preferences.json"), keychain);
    ASSERT_TRUE(prefs.SetSetting(L"AccessId", std::wstring(L"pw-fallback-1")));
    ASSERT_TRUE(prefs.SetSetting(L"SAMLCert", std::wstring(L"cert-fallback-1")));
  }
  // Two secrets were refused, yet the count rises by one only: the warning is given once for a
  // fallback keychain, not for each secret.
  EXPECT_EQ(Count(ReadFile(DefaultLogPath()), warning), before + 1);
  EXPECT_EQ(Mode(filePath), 0600u);

  // The next start, with fresh stores on the same places.
  auto keychain = boost::make_shared<ZEV::FallbackKeychain>(
      refusing, boost::make_shared<ZEV::FileKeychain>(filePath));
  ZEV::LinuxPreferences prefs(dir.Sub("preferences.json"), keychain);
  EXPECT_EQ(prefs.GetStringSetting(L"AccessId", L""), L"pw-fallback-1");
  EXPECT_EQ(prefs.GetStringSetting(L"SAMLCert", L""), L"cert-fallback-1");
  // The delete must report success although the first store cannot hold the item, and the read
  // after it must give the default, so the copy in the second store is really gone.
  EXPECT_TRUE(prefs.DeleteSetting(L"AccessId"));
  EXPECT_EQ(prefs.GetStringSetting(L"AccessId", L""), L"");
}

// Once the first store takes a secret again, the file's copy goes: no stale secret stays there.
TEST(FallbackKeychainTest, AStoreTheFirstAcceptsRemovesTheSecondsCopy) {
  ZEVTest::TempDir dir;
  const auto first = boost::make_shared<ZEV::FileKeychain>(dir.Sub("first/secrets.json"));
  const auto second = boost::make_shared<ZEV::FileKeychain>(dir.Sub("second/secrets.json"));
  // The old secret is put straight into the second store, as if the first had refused it earlier.
  ASSERT_TRUE(second->Store(kKeychainServiceTarnwick, L"User", L"old"));
  ZEV::FallbackKeychain keychain(first, second);
  ASSERT_TRUE(keychain.Store(kKeychainServiceTarnwick, L"User", L"new"));
  std::wstring secret;
  // The second store is asked directly, because a lookup through the fallback would find the new
  // secret in the first store and not show a leftover.
  EXPECT_FALSE(second->Find(kKeychainServiceTarnwick, L"User", secret));
  ASSERT_TRUE(keychain.Find(kKeychainServiceTarnwick, L"User", secret));
  EXPECT_EQ(secret, L"new");
  EXPECT_STREQ(keychain.Kind(), L"file");
}

// The address names a socket that does not exist. The probe must fail, say why, and do so within
// ten seconds, since a start of the program would have to wait for it.
TEST(KeychainFactoryTest, ProbeOfADeadBusAnswersPromptly) {
  ScopedEnv deadBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-bus");
  const auto start = std::chrono::steady_clock::now();
  std::string reason;
  EXPECT_FALSE(ZEV::SecretServiceKeychain::Probe(reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The real Secret Service: runs where a keyring daemon answers on the session
// bus (scripts/test starts one under dbus-run-session), skipped elsewhere.
class SecretServiceTest : public ::testing::Test {
 protected:
  // If TARNWICK_TEST_SESSION_BUS is not set, getenv gives null and ScopedEnv unsets the bus
  // address.
  SecretServiceTest() : bus_("DBUS_SESSION_BUS_ADDRESS", std::getenv("TARNWICK_TEST_SESSION_BUS")) {}

  // GTEST_SKIP leaves this function, so a skipped test keeps an empty account_. The test body does
  // not run then, but TearDown still does and relies on that.
  void SetUp() override {
    std::string reason;
    if (!ZEV::SecretServiceKeychain::Probe(reason)) {
      GTEST_SKIP() << "No Secret Service to test against (" << reason
                   << "); run under dbus-run-session with an unlocked gnome-keyring-daemon";
    }
    // Unique per run, so parallel and repeated runs never meet.
    account_ = L"tarnwick-test-" + ZEV::IConfiguration::CreateUUID();
  }
  // Cleans up under both services even if the test stopped halfway, so no test items stay in the
  // keyring.
  void TearDown() override {
    if (!account_.empty()) {
      keychain_.Remove(kKeychainServiceTarnwick, account_);
      keychain_.Remove(kKeychainServiceCorporateSignOn, account_);
    }
  }

  // Members are built in the order of declaration, so this one must stay above keychain_: the bus
  // address is then in place before the keychain is made, and is put back only after it is gone.
  ScopedEnv bus_;  // the test runner hides the session bus from other tests
  ZEV::SecretServiceKeychain keychain_;
  std::wstring account_;
};

// Asks the secret-tool program, which reads the keyring without any of our code. Both arguments go
// into single quotes for the shell, so neither may contain one; the account used here is a fixed
// prefix plus hex digits. If the command fails, the result is empty.
std::string SecretToolLookup(const std::string& service, const std::string& account) {
  const std::string command =
      "secret-tool lookup service '" + service + "' account '" + account + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    // A line longer than the buffer comes in several pieces, which are simply joined.
    while (fgets(buffer, sizeof buffer, pipe)) {
      out += buffer;
    }
    pclose(pipe);
  }
  return out;
}

TEST_F(SecretServiceTest, StoresFindsReplacesAndRemoves) {
  // The account is part of the password, so the value is unique to this run and cannot be matched
  // by an item left from another.
  const std::wstring password = L"p\u00e4ss-\U0001F511-" + account_;
  std::wstring secret;
  EXPECT_FALSE(keychain_.Find(kKeychainServiceTarnwick, account_, secret));
  ASSERT_TRUE(keychain_.Store(kKeychainServiceTarnwick, account_, password));
  ASSERT_TRUE(keychain_.Find(kKeychainServiceTarnwick, account_, secret));
  EXPECT_EQ(secret, password);
  EXPECT_FALSE(keychain_.Find(kKeychainServiceCorporateSignOn, account_, secret));

  // Filed under the attributes the desktop tools see.
  if (system("command -v secret-tool >/dev/null 2>&1") == 0) {
    // Runs only where secret-tool is installed. The tool prints bytes, so both sides are compared
    // as UTF-8.
    EXPECT_EQ(SecretToolLookup("Tarnwick", ZEV::WideToUTF8(account_)), ZEV::WideToUTF8(password));
  }

  ASSERT_TRUE(keychain_.Store(kKeychainServiceTarnwick, account_, L"second"));
  ASSERT_TRUE(keychain_.Find(kKeychainServiceTarnwick, account_, secret));
  EXPECT_EQ(secret, L"second");

  ASSERT_TRUE(keychain_.Remove(kKeychainServiceTarnwick, account_));
  EXPECT_FALSE(keychain_.Find(kKeychainServiceTarnwick, account_, secret));
  // Removing an item a second time is still a success, as with the file keychain.
  EXPECT_TRUE(keychain_.Remove(kKeychainServiceTarnwick, account_));
}

// The counterpart of the factory test without a bus: the fixture has made the bus visible, so the
// same call must now pick the Secret Service and not the file.
TEST_F(SecretServiceTest, DefaultChoiceIsTheSecretService) {
  boost::shared_ptr<ZEV::IKeychain> keychain = ZEV::IKeychain::CreateDefault();
  ASSERT_TRUE(keychain);
  EXPECT_STREQ(keychain->Kind(), L"Secret Service");
}

TEST_F(SecretServiceTest, PreferenceSecretNeverReachesSettingsOrLog) {
  ZEVTest::TempDir dir;
  const std::string settings = dir.Sub("preferences.json");
  const std::string password = "pw-" + ZEV::WideToUTF8(account_);
  ZEVLOG::Logger* logger = ZEVLOG::Logger::Default();
  const ZEVLOG::Level previous = logger->GetOverride();
  // With the override at debug level even the most detailed lines are written; otherwise a leak in
  // such a line would stay hidden and the log check below would prove little.
  logger->SetOverride(ZEVLOG::kDebugLevel);
  {
    ZEV::LinuxPreferences prefs(settings, boost::make_shared<ZEV::SecretServiceKeychain>());
    // The user name is set first and is the fixture's unique account, the one that the closing
    // lookup and TearDown ask for.
    ASSERT_TRUE(prefs.SetSetting(L"Username", account_));
    ASSERT_TRUE(prefs.SetSetting(L"AccessId", ZEV::UTF8ToWide(password)));
  }
  ZEV::LinuxPreferences restarted(settings, boost::make_shared<ZEV::SecretServiceKeychain>());
  // A fresh store on the same settings file must give the password back. As the file is shown
  // below not to contain it, it can only have come from the keychain.
  EXPECT_EQ(ZEV::WideToUTF8(restarted.GetStringSetting(L"AccessId", L"")), password);
  logger->SetOverride(previous);

  EXPECT_EQ(ReadFile(settings).find(password), std::string::npos);
  EXPECT_EQ(ReadFile(DefaultLogPath()).find(password), std::string::npos);

  ASSERT_TRUE(restarted.DeleteSetting(L"AccessId"));
  std::wstring secret;
  EXPECT_FALSE(keychain_.Find(kKeychainServiceTarnwick, account_, secret));
}

}  // namespace
