// ctest-label: component
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "LogTestFiles.h"
#include "foundation/BoolText.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/LogFile.h"
#include "foundation/TextUtils.h"
#include "platform/keychain/FileKeychain.h"
#include "platform/settings/LinuxPreferences.h"
#include "support/LogLines.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

namespace {

using ZEVTest::DefaultLogPath;
using ZEVTest::ReadFile;
using ZEVTest::WaitFor;

using ZEV::LinuxPreferences;

void WriteWithFolders(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Another program replacing the file the way careful editors save: a new file
// renamed over the old one.
void ReplaceFile(const std::string& path, const std::string& bytes) {
  WriteWithFolders(path + ".edit", bytes);
  std::filesystem::rename(path + ".edit", path);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Each test gets its own settings file and secrets file; a "restart" is a new
// store on the same files.
class PreferencesTest : public ::testing::Test {
 protected:
  PreferencesTest()
      : settingsPath_(dir_.Sub("config/Tarnwick/preferences.json")),
        secretsPath_(dir_.Sub("share/Tarnwick/secrets.json")) {}

  boost::shared_ptr<LinuxPreferences> Open() {
    return boost::make_shared<LinuxPreferences>(
        settingsPath_, boost::make_shared<ZEV::FileKeychain>(secretsPath_));
  }

  ZEVTest::TempDir dir_;
  std::string settingsPath_;
  std::string secretsPath_;
};

TEST(FlattenKeyTest, RemovesEveryBackslash) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"Debug\\UseAPISecurity", L"DebugUseAPISecurity"},
      {L"Debug\\Log\\Database", L"DebugLogDatabase"},
      {L"\\\\a\\\\\\b\\", L"ab"},
      {L"DebugFileErrorThreshold", L"DebugFileErrorThreshold"},
      {L"", L""},
  };
  for (const auto& [key, flat] : cases) {
    EXPECT_EQ(ZEV::IPreferences::FlattenKey(key), flat) << key;
  }
}

TEST(BoolTextTest, OneReadingOfBooleanText) {
  for (const char* yes : {"1", "true", "TRUE", "True", "yes", "YES", " yes "}) {
    EXPECT_TRUE(ZEV::BoolFromText(std::string(yes))) << yes;
    const std::string s = yes;
    EXPECT_TRUE(ZEV::BoolFromText(std::wstring(s.begin(), s.end()))) << yes;
  }
  for (const char* no : {"0", "false", "no", "", "2", "y", "t", "on", "truex", "01"}) {
    EXPECT_FALSE(ZEV::BoolFromText(std::string(no))) << no;
  }
}

TEST_F(PreferencesTest, KeyWithAndWithoutBackslashesIsOneEntry) {
  auto prefs = Open();
  EXPECT_FALSE(prefs->SettingExists(L"DebugUseAPISecurity"));
  ASSERT_TRUE(prefs->SetSetting(ZEV::Debug::kUseAPISecurity, true));
  EXPECT_TRUE(prefs->SettingExists(L"DebugUseAPISecurity"));
  EXPECT_TRUE(prefs->GetBoolSetting(L"DebugUseAPISecurity", false));

  ASSERT_TRUE(prefs->SetSetting(L"DebugUseAPISecurity", false));
  EXPECT_FALSE(prefs->GetBoolSetting(L"Debug\\UseAPISecurity", true));

  const std::string file = ReadFile(settingsPath_);
  EXPECT_NE(file.find("\"DebugUseAPISecurity\""), std::string::npos) << file;
  EXPECT_EQ(file.find("Debug\\\\UseAPISecurity"), std::string::npos) << file;

  ASSERT_TRUE(prefs->DeleteSetting(L"Debug\\\\UseAPISecurity"));
  EXPECT_FALSE(prefs->SettingExists(ZEV::Debug::kUseAPISecurity));
}

TEST_F(PreferencesTest, ValuesSurviveARestart) {
  {
    auto prefs = Open();
    ASSERT_TRUE(prefs->SetSetting(ZEV::WS::kWsWorkspaceID, L"ws-1234"));
    ASSERT_TRUE(prefs->SetSetting(ZEV::WS::kSyncPaused, true));
    ASSERT_TRUE(prefs->SetSetting(L"Proxy\\Proxy.Server", L"host.example:8080"));
    ASSERT_TRUE(prefs->SetSetting(L"N\u00e4me", L"\u00e9t\u00e9 \U0001F600 \"q\" \\"));
    ASSERT_TRUE(prefs->SetSetting(L"Empty", L""));
    ASSERT_TRUE(prefs->SetSetting(L"Gone", L"x"));
    ASSERT_TRUE(prefs->DeleteSetting(L"Gone"));
  }
  auto prefs = Open();
  EXPECT_EQ(prefs->GetStringSetting(L"WSID", L""), L"ws-1234");
  EXPECT_TRUE(prefs->GetBoolSetting(L"SyncPaused", false));
  EXPECT_EQ(prefs->GetStringSetting(L"ProxyProxy.Server", L""), L"host.example:8080");
  EXPECT_EQ(prefs->GetStringSetting(L"N\u00e4me", L""), L"\u00e9t\u00e9 \U0001F600 \"q\" \\");
  EXPECT_TRUE(prefs->SettingExists(L"Empty"));
  EXPECT_EQ(prefs->GetStringSetting(L"Empty", L"default"), L"");
  EXPECT_FALSE(prefs->SettingExists(L"Gone"));
  EXPECT_EQ(prefs->GetStringSetting(L"Gone", L"default"), L"default");
}

TEST_F(PreferencesTest, StringLiteralIsStoredAsText) {
  auto prefs = Open();
  ASSERT_TRUE(prefs->SetSetting(L"WSID", L"abc"));
  EXPECT_EQ(prefs->GetStringSetting(L"WSID", L""), L"abc");
}

TEST_F(PreferencesTest, BooleanAndTextReadingsOfOneEntry) {
  auto prefs = Open();
  prefs->SetSetting(L"Flag", true);
  EXPECT_EQ(prefs->GetStringSetting(L"Flag", L""), L"1");
  prefs->SetSetting(L"Flag", false);
  EXPECT_EQ(prefs->GetStringSetting(L"Flag", L""), L"0");

  const std::pair<const wchar_t*, bool> texts[] = {
      {L"1", true},   {L"Yes", true}, {L"true", true},   {L"0", false},
      {L"no", false}, {L"", false},   {L"maybe", false},
  };
  for (const auto& [text, expected] : texts) {
    prefs->SetSetting(L"Flag", text);
    EXPECT_EQ(prefs->GetBoolSetting(L"Flag", !expected), expected) << text;
  }
  EXPECT_TRUE(prefs->GetBoolSetting(L"Missing", true));
  EXPECT_FALSE(prefs->GetBoolSetting(L"Missing", false));
}

TEST_F(PreferencesTest, SettingsFileIsOwnerOnlyAndReplacedWhole) {
  auto prefs = Open();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(prefs->SetSetting(L"Counter", std::to_wstring(i)));
  }
  struct stat st;
  ASSERT_EQ(stat(settingsPath_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir_.Sub("config/Tarnwick").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No temporary files left behind.
  EXPECT_EQ(FilesIn(dir_.Sub("config/Tarnwick")), std::vector<std::string>{"preferences.json"});
}

TEST_F(PreferencesTest, CorruptFileFallsBackToDefaultsAndIsKeptAside) {
  const char* corrupt[] = {
      "{\"WSID\": \"ws\"",           // truncated
      "[\"WSID\", \"ws\"]",          // not an object
      "{\"WSID\": {\"a\": \"b\"}}",  // nested
      "\"WSID\"",                    // a bare text
      "",                            // empty
      "{\"WSID\": \"\xff\xfe\"}",    // not UTF-8
  };
  for (const char* content : corrupt) {
    SCOPED_TRACE(content);
    std::filesystem::remove_all(dir_.Sub("config"));
    WriteWithFolders(settingsPath_, content);

    auto prefs = Open();
    EXPECT_EQ(prefs->GetStringSetting(L"WSID", L"default"), L"default");
    EXPECT_TRUE(prefs->GetBoolSetting(ZEV::WS::kFlexibleConfig, ZEV::WS::kFlexibleConfigDefault));

    std::vector<std::string> files = FilesIn(dir_.Sub("config/Tarnwick"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("preferences.json.corrupt-", 0), 0u) << files[0];
    EXPECT_EQ(ReadFile(dir_.Sub("config/Tarnwick/" + files[0])), content);

    // The store works on: the next write makes a fresh file beside the old one.
    ASSERT_TRUE(prefs->SetSetting(L"WSID", L"new"));
    EXPECT_EQ(Open()->GetStringSetting(L"WSID", L""), L"new");
    EXPECT_EQ(FilesIn(dir_.Sub("config/Tarnwick")).size(), 2u);
  }
  EXPECT_NE(ReadFile(DefaultLogPath()).find("is unusable"), std::string::npos);
}

TEST_F(PreferencesTest, HandWrittenJsonIsRead) {
  WriteWithFolders(settingsPath_, "{ \"SyncPaused\": true, \"WSID\": \"w\", \"Count\": 3 }\n");
  auto prefs = Open();
  EXPECT_TRUE(prefs->GetBoolSetting(L"SyncPaused", false));
  EXPECT_EQ(prefs->GetStringSetting(L"Count", L""), L"3");
  EXPECT_EQ(prefs->GetStringSetting(L"WSID", L""), L"w");
}

TEST_F(PreferencesTest, HandEditWhileOpenIsReadBackAndKeptByTheNextWrite) {
  auto prefs = Open();
  ASSERT_TRUE(prefs->SetSetting(L"WSID", L"ws"));
  ASSERT_EQ(prefs->GetStringSetting(L"Debug\\Log\\Database", L""), L"");

  // Edited in place, as a plain editor saves.
  WriteWithFolders(settingsPath_, "{\"WSID\": \"ws\", \"DebugLogDatabase\": \"x\"}\n");
  EXPECT_TRUE(
      WaitFor([&] { return prefs->GetStringSetting(L"Debug\\Log\\Database", L"") == L"x"; }));
  ASSERT_TRUE(prefs->SetSetting(L"SyncPaused", true));
  auto reopened = Open();
  EXPECT_EQ(reopened->GetStringSetting(L"Debug\\Log\\Database", L""), L"x");
  EXPECT_TRUE(reopened->GetBoolSetting(L"SyncPaused", false));
  EXPECT_EQ(reopened->GetStringSetting(L"WSID", L""), L"ws");
}

TEST_F(PreferencesTest, AWriteRightAfterAnEditKeepsTheEdit) {
  // No read in between: the write itself looks at the file first.
  const std::pair<const char*, void (*)(const std::string&, const std::string&)> editors[] = {
      {"in place", &WriteWithFolders},
      {"replaced", &ReplaceFile},
  };
  for (const auto& [label, edit] : editors) {
    SCOPED_TRACE(label);
    std::filesystem::remove_all(dir_.Sub("config"));
    auto prefs = Open();
    ASSERT_TRUE(prefs->SetSetting(L"WSID", L"ws"));
    ASSERT_TRUE(prefs->SetSetting(L"Gone", L"g"));

    edit(settingsPath_, "{\"WSID\": \"edited by hand\", \"Added\": \"a\"}");
    ASSERT_TRUE(prefs->SetSetting(L"Mine", L"m"));
    EXPECT_EQ(prefs->GetStringSetting(L"WSID", L""), L"edited by hand");

    auto reopened = Open();
    EXPECT_EQ(reopened->GetStringSetting(L"WSID", L""), L"edited by hand");
    EXPECT_EQ(reopened->GetStringSetting(L"Added", L""), L"a");
    EXPECT_EQ(reopened->GetStringSetting(L"Mine", L""), L"m");
    // An entry the edit removed stays removed.
    EXPECT_FALSE(reopened->SettingExists(L"Gone"));
  }
}

TEST_F(PreferencesTest, AnUnusableEditLeavesTheValuesInForceUntilTheNextChange) {
  auto prefs = Open();
  ASSERT_TRUE(prefs->SetSetting(L"WSID", L"ws"));
  ZEVTest::LogLines log;
  const std::string halfWritten = "{\"WSID\": \"new";
  WriteWithFolders(settingsPath_, halfWritten);

  const char* kWarning = "changed on disk but is unusable";
  ASSERT_TRUE(WaitFor([&] {
    EXPECT_EQ(prefs->GetStringSetting(L"WSID", L""), L"ws");
    return !log.Containing(kWarning).empty();
  }));
  // Reads over more than one recheck interval: still one warning, and the
  // file is left for its author. What is checked is that no later recheck
  // warns again, which only time passing can show; the pause just paces the
  // reads through it.
  const auto until = std::chrono::steady_clock::now() + 2 * LinuxPreferences::kRecheckInterval;
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_EQ(prefs->GetStringSetting(L"WSID", L""), L"ws");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(log.Containing(kWarning).size(), 1u);
  EXPECT_EQ(ReadFile(settingsPath_), halfWritten);

  // The next change is saved; the unusable file is kept aside, not lost.
  ASSERT_TRUE(prefs->SetSetting(L"Mine", L"m"));
  auto reopened = Open();
  EXPECT_EQ(reopened->GetStringSetting(L"WSID", L""), L"ws");
  EXPECT_EQ(reopened->GetStringSetting(L"Mine", L""), L"m");
  const std::vector<std::string> files = FilesIn(dir_.Sub("config/Tarnwick"));
  ASSERT_EQ(files.size(), 2u);
  const std::string aside = files[0] == "preferences.json" ? files[1] : files[0];
  EXPECT_EQ(ReadFile(dir_.Sub("config/Tarnwick/" + aside)), halfWritten);

  // A removed file means defaults, as at a first start.
  std::remove(settingsPath_.c_str());
  EXPECT_TRUE(WaitFor([&] { return prefs->GetStringSetting(L"WSID", L"none") == L"none"; }));
}

TEST_F(PreferencesTest, WriteThatCannotBeSavedIsReported) {
  // The settings folder's place is taken by a file.
  WriteWithFolders(dir_.Sub("config/Tarnwick"), "not a folder");
  auto prefs = Open();
  EXPECT_FALSE(prefs->SetSetting(L"WSID", L"w"));
  EXPECT_FALSE(prefs->SetSetting(L"SyncPaused", true));
  // The running process still sees what it set.
  EXPECT_EQ(prefs->GetStringSetting(L"WSID", L""), L"w");
}

// A save replaces the file by a new one; what leaves it as it is keeps its file object.
TEST_F(PreferencesTest, SettingWhatTheFileHoldsLeavesTheFileAlone) {
  const auto fileObject = [&] {
    struct stat st {};
    return ::stat(settingsPath_.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  auto prefs = Open();
  ASSERT_TRUE(prefs->SetSetting(L"WSID", L"ws"));
  ASSERT_TRUE(prefs->SetSetting(L"Empty", L""));
  struct Step {
    const char* what;
    std::function<void()> before;
    const wchar_t* key;
    const wchar_t* value;
    bool saves;
  };
  const Step steps[] = {
      {"same value", nullptr, L"WSID", L"ws", false},
      {"same empty value", nullptr, L"Empty", L"", false},
      {"empty value of an absent key", nullptr, L"Absent", L"", true},
      {"another value", nullptr, L"WSID", L"other", true},
      {"value the file lost to an edit",
       [&] { ReplaceFile(settingsPath_, "{\"WSID\": \"edited\"}"); }, L"WSID", L"other", true},
      {"value of a removed file", [&] { std::remove(settingsPath_.c_str()); }, L"WSID", L"other",
       true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.before) {
      step.before();
    }
    const ino_t was = fileObject();
    ASSERT_TRUE(prefs->SetSetting(step.key, step.value));
    EXPECT_EQ(step.saves, fileObject() != was);
    EXPECT_EQ(Open()->GetStringSetting(step.key, L"absent"), step.value);
  }
}

TEST_F(PreferencesTest, AValueThatCouldNotBeSavedIsSavedWhenSetAgain) {
  // The settings folder's place is taken by a file, then freed.
  WriteWithFolders(dir_.Sub("config/Tarnwick"), "not a folder");
  auto prefs = Open();
  EXPECT_FALSE(prefs->SetSetting(L"WSID", L"w"));
  std::filesystem::remove(dir_.Sub("config/Tarnwick"));
  EXPECT_TRUE(prefs->SetSetting(L"WSID", L"w"));
  EXPECT_EQ(Open()->GetStringSetting(L"WSID", L""), L"w");
}

TEST_F(PreferencesTest, ConcurrentWritersLoseNothing) {
  auto prefs = Open();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&prefs, t] {
      for (int i = 0; i < 25; ++i) {
        const std::wstring key = L"K" + std::to_wstring(t) + L"_" + std::to_wstring(i);
        prefs->SetSetting(key, key);
        prefs->GetStringSetting(L"WSID", L"");
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  auto reopened = Open();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 25; ++i) {
      const std::wstring key = L"K" + std::to_wstring(t) + L"_" + std::to_wstring(i);
      EXPECT_EQ(reopened->GetStringSetting(key, L""), key);
    }
  }
}

// Secrets through the store, with the file keychain as the secret store.
class PreferenceSecretsTest : public PreferencesTest {
 protected:
  void SetUp() override {
    // Everything that could be logged is logged, so a leak would show.
    previousOverride_ = ZEVLOG::Logger::Default()->GetOverride();
    ZEVLOG::Logger::Default()->SetOverride(ZEVLOG::kDebugLevel);
  }
  void TearDown() override { ZEVLOG::Logger::Default()->SetOverride(previousOverride_); }

  ZEVLOG::Level previousOverride_ = ZEVLOG::kError;
};

TEST_F(PreferenceSecretsTest, SecretIsReadableBackAndNeitherInSettingsNorLog) {
  const std::wstring password = L"p\u00e4ss-W0rd-\U0001F511-7781";
  const std::string passwordUtf8 = ZEV::WideToUTF8(password);
  {
    auto prefs = Open();
    ASSERT_TRUE(prefs->SetSetting(L"Username", L"alice@example.com"));
    ASSERT_TRUE(prefs->SetSetting(L"AccessId", password));
    ASSERT_TRUE(prefs->SetSetting(L"SAMLCert", L"MIIC-cert-5521"));
    EXPECT_EQ(prefs->GetStringSetting(L"AccessId", L""), password);
    EXPECT_FALSE(prefs->SettingExists(L"AccessId"));
  }
  auto prefs = Open();
  EXPECT_EQ(prefs->GetStringSetting(L"AccessId", L""), password);
  EXPECT_EQ(prefs->GetStringSetting(L"SAMLCert", L""), L"MIIC-cert-5521");

  const std::string settings = ReadFile(settingsPath_);
  EXPECT_NE(settings.find("alice@example.com"), std::string::npos);
  EXPECT_EQ(settings.find(passwordUtf8), std::string::npos);
  EXPECT_EQ(settings.find("AccessId"), std::string::npos);
  EXPECT_EQ(settings.find("MIIC-cert-5521"), std::string::npos);

  const std::string log = ReadFile(DefaultLogPath());
  EXPECT_EQ(log.find(passwordUtf8), std::string::npos);
  EXPECT_EQ(log.find("MIIC-cert-5521"), std::string::npos);
}

TEST_F(PreferenceSecretsTest, SecretsAreFiledUnderTheAccount) {
  auto prefs = Open();
  ZEV::FileKeychain keychain(secretsPath_);
  std::wstring secret;

  // No "Username": the account is "User".
  ASSERT_TRUE(prefs->SetSetting(L"AccessId", L"pw-user"));
  ASSERT_TRUE(keychain.Find(ZEV::kKeychainServiceTarnwick, L"User", secret));
  EXPECT_EQ(secret, L"pw-user");

  // A settings entry named like a secret is never read as one.
  WriteWithFolders(settingsPath_, "{\"AccessId\": \"from-file\", \"Username\": \"bob\"}");
  auto fresh = Open();
  EXPECT_EQ(fresh->GetStringSetting(L"AccessId", L"default"), L"default");
  EXPECT_EQ(fresh->GetStringSetting(L"SAMLCert", L"default"), L"default");
}

TEST_F(PreferenceSecretsTest, DeleteSettingRemovesTheSecret) {
  auto prefs = Open();
  prefs->SetSetting(L"Username", L"carol");
  ASSERT_TRUE(prefs->SetSetting(L"AccessId", L"pw-carol"));
  ASSERT_TRUE(prefs->SetSetting(L"SAMLCert", L"cert-carol"));
  ASSERT_TRUE(prefs->DeleteSetting(L"AccessId"));
  EXPECT_EQ(prefs->GetStringSetting(L"AccessId", L"none"), L"none");
  EXPECT_EQ(prefs->GetStringSetting(L"SAMLCert", L"none"), L"cert-carol");
  ASSERT_TRUE(prefs->DeleteSetting(L"SAMLCert"));
  EXPECT_EQ(ReadFile(secretsPath_).find("carol"), std::string::npos);
}

TEST_F(PreferenceSecretsTest, ChangingTheAccountLeavesNoSecretBehind) {
  auto prefs = Open();
  prefs->SetSetting(L"Username", L"dave");
  ASSERT_TRUE(prefs->SetSetting(L"AccessId", L"pw-dave"));
  ASSERT_TRUE(prefs->SetSetting(L"SAMLCert", L"cert-dave"));

  // Saving the same name again keeps the secrets.
  ASSERT_TRUE(prefs->SetSetting(L"Username", L"dave"));
  EXPECT_EQ(prefs->GetStringSetting(L"AccessId", L""), L"pw-dave");

  ASSERT_TRUE(prefs->SetSetting(L"Username", L"erin"));
  EXPECT_EQ(prefs->GetStringSetting(L"AccessId", L"none"), L"none");
  const std::string secrets = ReadFile(secretsPath_);
  EXPECT_EQ(secrets.find("pw-dave"), std::string::npos);
  EXPECT_EQ(secrets.find("cert-dave"), std::string::npos);

  // Deleting the name makes the account "User": erin's secret goes too.
  ASSERT_TRUE(prefs->SetSetting(L"AccessId", L"pw-erin"));
  ASSERT_TRUE(prefs->DeleteSetting(L"Username"));
  EXPECT_EQ(ReadFile(secretsPath_).find("pw-erin"), std::string::npos);
}

TEST_F(PreferenceSecretsTest, RefusedSecretWriteIsReported) {
  // The secrets folder's place is taken by a file, so nothing can be stored.
  WriteWithFolders(dir_.Sub("share/Tarnwick"), "not a folder");
  auto prefs = Open();
  EXPECT_FALSE(prefs->SetSetting(L"AccessId", L"pw-lost"));
  EXPECT_EQ(prefs->GetStringSetting(L"AccessId", L"none"), L"none");
  // A secret key never goes to the settings file, not even as a boolean.
  EXPECT_FALSE(prefs->SetSetting(L"AccessId", true));
  EXPECT_EQ(ReadFile(settingsPath_).find("AccessId"), std::string::npos);
  EXPECT_EQ(ReadFile(DefaultLogPath()).find("pw-lost"), std::string::npos);
}

TEST(PreferencesInstanceTest, ProcessWideStoreLivesInTheConfigFolder) {
  auto prefs = ZEV::IPreferences::Instance();
  ASSERT_TRUE(prefs);
  EXPECT_EQ(prefs, ZEV::IPreferences::Instance());
  ASSERT_TRUE(prefs->SetSetting(L"InstanceProbe", L"here"));
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  EXPECT_NE(ReadFile(std::string(config) + "/Tarnwick/preferences.json").find("InstanceProbe"),
            std::string::npos);
  prefs->DeleteSetting(L"InstanceProbe");
}

}  // namespace
