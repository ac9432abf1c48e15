#pragma once

// A temporary home holding what an installed, signed-in agent leaves there, and a picture of
// the whole home to tell what an uninstall changed.

#include <sys/stat.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "foundation/TextUtils.h"
#include "platform/keychain/FileKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"
#include "support/FileContents.h"
#include "support/TempHome.h"
#include "uninstaller/IUninstallAlerts.h"
#include "uninstaller/Uninstaller.h"

namespace ZEVTest {

namespace fs = std::filesystem;

// Answers the running-agent alert from a list, Cancel once the list is used up.
class ScriptedAlerts : public ZEV::IUninstallAlerts {
 public:
  explicit ScriptedAlerts(std::vector<bool> answers = {}) : mAnswers(std::move(answers)) {}
  bool AskToCloseRunningAgent() override {
    const bool answer = mAsked < mAnswers.size() && mAnswers[mAsked];
    ++mAsked;
    return answer;
  }
  size_t Asked() const { return mAsked; }

 private:
  std::vector<bool> mAnswers;
  size_t mAsked = 0;
};

struct UninstallTestHome {
  TempHome home;
  ZEV::UninstallPlaces places = ZEV::UninstallPlaces::ForUser(home.Sub("opt/tarnwick/tarnwick"));
  ZEV::SpecialClassRemovers::Keychains keychains;

  UninstallTestHome() {
    // The test runner hides the session bus; the launcher made this program a keyring of its
    // own, so its items meet no other run's.
    if (const char* bus = std::getenv("TARNWICK_TEST_SESSION_BUS")) {
      setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
    }
    std::string reason;
    if (ZEV::SecretServiceKeychain::Probe(reason)) {
      keychains.push_back(boost::make_shared<ZEV::SecretServiceKeychain>());
    } else if (std::getenv("ZEV_TEST_SECRET_SERVICE") != nullptr) {
      ADD_FAILURE() << "the keyring launcher gave no Secret Service: " << reason;
    }
    keychains.push_back(boost::make_shared<ZEV::FileKeychain>(places.secretsFile));
  }

  ~UninstallTestHome() { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
  UninstallTestHome(const UninstallTestHome&) = delete;
  UninstallTestHome& operator=(const UninstallTestHome&) = delete;

  void Write(const std::string& path, const std::string& bytes) const {
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, bytes);
  }

  // The settings file with the account name; none when username is null.
  void Settings(const char* username) const {
    Write(places.settingsFile, username == nullptr
                                   ? "{\"hasInstalledSidebar\":\"1\"}"
                                   : std::string("{\"Username\":\"") + username + "\"}");
  }

  void StoreSecrets(const std::wstring& account) const {
    for (const auto& keychain : keychains) {
      ASSERT_TRUE(keychain->Store(ZEV::kKeychainServiceTarnwick, account, L"password"));
      ASSERT_TRUE(keychain->Store(ZEV::kKeychainServiceCorporateSignOn, account, L"certificate"));
    }
  }

  // Which secrets of the account remain, store by store: "<kind>:<services>;".
  std::string Secrets(const std::wstring& account) const {
    std::string left;
    for (const auto& keychain : keychains) {
      left += ZEV::WideToUTF8(keychain->Kind()) + ":";
      for (auto service : {ZEV::kKeychainServiceCorporateSignOn, ZEV::kKeychainServiceTarnwick}) {
        std::wstring secret;
        if (keychain->Find(service, account, secret)) {
          left += ZEV::WideToUTF8(ZEV::KeychainServiceName(service)) + ",";
        }
      }
      left += ";";
    }
    return left;
  }

  // What an installed agent leaves behind, apart from secrets and settings.
  void Install() const {
    Write(places.program, "#!/bin/sh\n");
    Write(home.Sub("Tarnwick/Docs/report.txt"), "the user's file");
    Write(places.adminFolder + "/localDB.sqlite", "database");
    Write(places.extensionFile, "__version__ = \"1.0\"\n");
    Write(home.Sub(".local/state/Tarnwick/log/Tarnwick.log"), "log");
    Write(home.Sub(".cache/Tarnwick/tmp/part"), "cache");
  }

  ZEV::Uninstaller Make(ZEV::IUninstallAlerts& alerts) const {
    return ZEV::Uninstaller(places, alerts, keychains);
  }

  // Every path below the home folder with its file bytes or link target.
  std::map<std::string, std::string> Picture() const {
    std::map<std::string, std::string> picture;
    for (auto it = fs::recursive_directory_iterator(home.Path()); it != fs::end(it); ++it) {
      const fs::path& path = it->path();
      std::string what = "folder";
      if (fs::is_symlink(it->symlink_status())) {
        what = "link to " + fs::read_symlink(path).string();
      } else if (fs::is_regular_file(it->symlink_status())) {
        what = ReadFile(path.string());
      }
      picture[path.string().substr(home.Path().size())] = what;
    }
    return picture;
  }
};

}  // namespace ZEVTest
