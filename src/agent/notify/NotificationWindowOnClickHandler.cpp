/*
 * Carries out what a click on a notification asks for, and turns such actions into text and back.
 * The text is the action's name, a colon and an optional path, so an action can be rebuilt when
 * only its text is at hand. The folder and file actions go through the application's UI
 * controller, while the account action needs the session and options and fetches a sign-in token
 * before it opens the browser. When the objects an action needs are not there, the click is
 * dropped.
 */
#include "agent/notify/NotificationWindowOnClickHandler.h"

#include "agent/UIController.h"
#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/IUIController.h"
#include "foundation/Log.h"
#include "foundation/options/OptionManagement.h"
#include "session/SSOTokenRetrieval.h"
#include "session/Session.h"

namespace ZEV {
namespace {

// A click with no agent behind it (at shut-down) does nothing rather than fail.
boost::shared_ptr<IUIController> Controller() {
  try {
    return AppManager()->GetUIController();
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kNotifications, L"Notification click ignored: " << e);
    return boost::shared_ptr<IUIController>();
  }
}

}  // namespace

// The colon is written even without an argument, as in "NotificationClickNULL:"; actions with a
// path override this.
std::wstring NotificationWindowOnClickHandler::serialize() const { return name() + L":"; }

std::unique_ptr<NotificationWindowOnClickHandler>
NotificationWindowOnClickHandler::deserializeNotification(const std::wstring& text) {
  // "NotificationClickOpenFile:/a:b" gives the name before the first colon and the argument
  // "/a:b". Without a colon the whole text is the name and the argument is empty.
  const std::wstring::size_type colon = text.find(L':');
  const std::wstring handler = text.substr(0, colon);
  const std::wstring argument =
      colon == std::wstring::npos ? std::wstring() : text.substr(colon + 1);
  // These literals must match the name() of each class exactly; a name changed in one place alone
  // makes its stored actions come back as null.
  if (handler == L"NotificationClickNULL") {
    return std::make_unique<OnNotificationClickNULL>();
  }
  if (handler == L"NotificationClickOpenRootFolder") {
    return std::make_unique<OnNotificationClickOpenRootFolder>();
  }
  if (handler == L"NotificationClickOpenFolder") {
    return std::make_unique<OnNotificationClickOpenFolder>(argument);
  }
  if (handler == L"NotificationClickOpenFile") {
    return std::make_unique<OnNotificationClickOpenFile>(argument);
  }
  if (handler == L"NotificationClickViewAccount") {
    return std::make_unique<OnNotificationClickViewAccount>();
  }
  if (handler == L"NotificationClickSSRAFolderAgg") {
    return std::make_unique<OnNotificationClickSSRAFolderAgg>();
  }
  // This action cannot be rebuilt from its text, so it is logged and falls through to the null
  // result.
  if (handler == L"NotificationClickSSRAFolder") {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kNotifications,
                 L"Unable to rehydrate NotificationClickSSRAFolder");
  }
  // Unknown names end here too, without a log entry, so callers must test the result.
  return nullptr;
}

void OnNotificationClickOpenRootFolder::NotificationWindowOnClick() {
  if (const boost::shared_ptr<IUIController> controller = Controller()) {
    controller->ShowWorkspaceRootFolder();
  }
}

void OnNotificationClickOpenFolder::NotificationWindowOnClick() {
  if (const boost::shared_ptr<IUIController> controller = Controller()) {
    controller->ShowWorkspaceFolder(mPath);
  }
}

// The path is written as it is, with no escaping; that works because reading splits at the first
// colon.
std::wstring OnNotificationClickOpenFolder::serialize() const { return name() + L":" + mPath; }

void OnNotificationClickOpenFile::NotificationWindowOnClick() {
  if (const boost::shared_ptr<IUIController> controller = Controller()) {
    controller->RevealWorkspaceFile(mPath);
  }
}

std::wstring OnNotificationClickOpenFile::serialize() const { return name() + L":" + mPath; }

void OnNotificationClickViewAccount::NotificationWindowOnClick() {
  // A missing controller leaves both session and options null, so the single test below covers
  // that case as well as a missing session.
  const boost::shared_ptr<UIController> ui = UIController::Instance();
  const boost::shared_ptr<Session> session = ui ? ui->GetSession() : boost::shared_ptr<Session>();
  const boost::shared_ptr<OptionManagement> options =
      ui ? ui->GetOptions() : boost::shared_ptr<OptionManagement>();
  if (!session || !options) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kNotifications,
                 L"Upgrade page not opened: not signed in");
    return;
  }
  const std::wstring link = options->GetOptionByType(kOptionLinkUpgradeAccount).GetStringValue();
  if (link.empty()) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kNotifications,
                 L"Upgrade page not opened: the service gave no link");
    return;
  }
  // The tokenised link signs anyone in who has it: it goes to the browser, never to the log.
  SSOTokenRetrieval::Instance()->GetSSOToken(session, link, [](const std::wstring& url) {
    // The controller is looked up again, not captured, because the address may arrive after the
    // agent's UI has gone; the page is then not opened.
    if (const boost::shared_ptr<UIController> controller = UIController::Instance()) {
      controller->DisplayURLInBrowser(url);
    }
  });
}

}  // namespace ZEV
