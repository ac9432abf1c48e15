/*
 * Turns a menu row's name into a method call and passes the request to the shared tray services.
 * Run looks the name up in a fixed table of member functions, and the methods can also be called
 * directly. Links from options take a longer path: they are read from the services, checked by
 * IsWebLink and only then opened. The upgrade link is checked twice, before the token request and
 * again on the link that comes back.
 */
#include "agent/tray/MenuCommands.h"

#include <QUrl>
#include <functional>
#include <map>

#include "agent/tray/ITrayServices.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"

namespace ZEV {
namespace {

// Callers log before they act, so the entry is written even if the service call then throws.
void LogCommand(const wchar_t* name) { ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kShell, name); }

}  // namespace

bool MenuCommands::Run(const QString& command) {
  // Built once, on the first call, and shared by all instances; it holds member pointers, so the
  // object is supplied at the call. Keys are compared exactly, including case, so a row's object
  // name must match the spelling here, QuitApplicaiton included.
  static const std::map<QString, void (MenuCommands::*)()> kCommands = {
      {QStringLiteral("openWorkspaceFolder"), &MenuCommands::openWorkspaceFolder},
      {QStringLiteral("signIn"), &MenuCommands::signIn},
      {QStringLiteral("sendLogFile"), &MenuCommands::sendLogFile},
      {QStringLiteral("openHelp"), &MenuCommands::openHelp},
      {QStringLiteral("sendFeedback"), &MenuCommands::sendFeedback},
      {QStringLiteral("doUpgrade"), &MenuCommands::doUpgrade},
      {QStringLiteral("showTestNotification"), &MenuCommands::showTestNotification},
      {QStringLiteral("openLogFileDirectory"), &MenuCommands::openLogFileDirectory},
      {QStringLiteral("openTempFileDirectory"), &MenuCommands::openTempFileDirectory},
      {QStringLiteral("deleteTempFiles"), &MenuCommands::deleteTempFiles},
      {QStringLiteral("refreshSyncData"), &MenuCommands::refreshSyncData},
      {QStringLiteral("logFileTransferJobTable"), &MenuCommands::logFileTransferJobTable},
      {QStringLiteral("logFileTransferErrorTable"), &MenuCommands::logFileTransferErrorTable},
      {QStringLiteral("refreshLoggingLevels"), &MenuCommands::refreshLoggingLevels},
      {QStringLiteral("testRebuildWorkspace"), &MenuCommands::testRebuildWorkspace},
      {QStringLiteral("showInitialWindow"), &MenuCommands::showInitialWindow},
      {QStringLiteral("showSelectMenuWindow"), &MenuCommands::showSelectMenuWindow},
      {QStringLiteral("showNewFolderWindow"), &MenuCommands::showNewFolderWindow},
      {QStringLiteral("showSelectFolderToSync"), &MenuCommands::showSelectFolderToSync},
      {QStringLiteral("showRAFolders"), &MenuCommands::showRAFolders},
      {QStringLiteral("genericTestAction"), &MenuCommands::genericTestAction},
      {QStringLiteral("QuitApplicaiton"), &MenuCommands::QuitApplicaiton},
  };
  const auto found = kCommands.find(command);
  if (found == kCommands.end()) {
    return false;
  }
  (this->*(found->second))();
  // True means only that the name was known: showRAFolders and genericTestAction have empty bodies
  // and still give true.
  return true;
}

// Strict parsing rejects malformed input instead of repairing it. A bare host name fails because
// its scheme is empty, a file address fails on its scheme, and http followed by a path alone fails
// for want of a host. A scheme in capitals passes, since it is lowered before the comparison.
bool MenuCommands::IsWebLink(const std::wstring& link) {
  const QUrl url(QString::fromStdWString(link), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

// The option type travels as an int, so the header needs no option types, and is cast back here.
// The value is asked for on each click, not kept.
void MenuCommands::OpenOptionLink(int optionType) {
  const std::wstring link = mServices->Option(static_cast<OptionType>(optionType)).GetStringValue();
  if (IsWebLink(link)) {
    mServices->OpenLink(link);
  }
}

void MenuCommands::openWorkspaceFolder() { mServices->ShowWorkspaceRootFolder(); }

void MenuCommands::signIn() { mServices->SignIn(); }

void MenuCommands::sendLogFile() { mServices->SendLogFile(); }

void MenuCommands::openHelp() { OpenOptionLink(kOptionLinkHelp); }

void MenuCommands::sendFeedback() { OpenOptionLink(kOptionLinkFeedback); }

void MenuCommands::doUpgrade() {
  const std::wstring link = mServices->Option(kOptionLinkUpgradeAccount).GetStringValue();
  if (!IsWebLink(link)) {
    return;
  }
  // The token request goes to the server; the menu (and the file manager's service on this
  // thread) must not wait for it. The link with its token is a credential: not logged.
  const boost::shared_ptr<ITrayServices> services = mServices;
  // The callback captures its own shared pointer and not this, so the services stay alive until
  // the answer comes, even if this MenuCommands is gone by then.
  services->AddSingleSignOnToken(link, [services](const std::wstring& withToken) {
    if (IsWebLink(withToken)) {
      services->OpenLink(withToken);
    }
  });
}

void MenuCommands::showTestNotification() { mServices->ShowTestNotification(); }

void MenuCommands::openLogFileDirectory() {
  LogCommand(L"openLogFileDirectory");
  mServices->ShowLogFolder();
}

void MenuCommands::openTempFileDirectory() {
  LogCommand(L"openTempFileDirectory");
  mServices->ShowTempFolder();
}

void MenuCommands::deleteTempFiles() {
  LogCommand(L"deleteTempFiles");
  mServices->DeleteTempFiles();
}

void MenuCommands::refreshSyncData() {
  LogCommand(L"refreshSyncData");
  mServices->FullSynchronizeNow();
}

// The flag picks the table: false here, true in the error-table command.
void MenuCommands::logFileTransferJobTable() {
  LogCommand(L"logFileTransferJobTable");
  mServices->LogFileTransferTable(false);
}

void MenuCommands::logFileTransferErrorTable() {
  LogCommand(L"logFileTransferErrorTable");
  mServices->LogFileTransferTable(true);
}

// Acts on the shared log areas directly, without going through mServices.
void MenuCommands::refreshLoggingLevels() {
  LogCommand(L"refreshLoggingLevels");
  ZEVLOG::LogAreas::Data()->MakeAllStale();
}

void MenuCommands::testRebuildWorkspace() {
  LogCommand(L"testRebuildWorkspace");
  mServices->RebuildWorkspace();
}

// This and the next two commands differ only in the state number, which must agree with the states
// listed in ITrayServices.
void MenuCommands::showInitialWindow() { mServices->ShowSelectiveSyncWindow(1); }

void MenuCommands::showSelectMenuWindow() { mServices->ShowSelectiveSyncWindow(2); }

void MenuCommands::showNewFolderWindow() { mServices->ShowSelectiveSyncWindow(3); }

void MenuCommands::showSelectFolderToSync() { mServices->ShowSelectFolderToSync(); }

void MenuCommands::QuitApplicaiton() { mServices->Quit(); }

}  // namespace ZEV
