/*
 * Passes the share manager's outcomes on to the window, converting wide strings to QString on the
 * way. The window is held through a QPointer, which becomes null when the window is destroyed, so
 * each method tests it before the call. This object therefore neither owns the window nor keeps it
 * alive, and it may outlast it.
 */
#include "windows/sharewindow/LinuxShareManagerCallback.h"

#include <QStringList>

#include "windows/sharewindow/ShareManageWindowController.h"

namespace ZEV {

void LinuxShareManagerCallback::FolderDataLoaded(boost::shared_ptr<SharedUsersList> users,
                                                 const std::wstring& folderType,
                                                 const std::wstring& ownedBy, bool requiresLogin) {
  if (mWindow) {
    // The participant list is moved on to the window, so users must not be read after this call.
    mWindow->folderDataLoaded(std::move(users), QString::fromStdWString(folderType),
                              QString::fromStdWString(ownedBy), requiresLogin);
  }
}

void LinuxShareManagerCallback::FolderError() {
  if (mWindow) {
    mWindow->folderError();
  }
}

void LinuxShareManagerCallback::SetInvalidEmailAddress(const std::vector<std::wstring>& addresses) {
  if (mWindow) {
    // The addresses keep the order in which they were reported.
    QStringList list;
    for (const std::wstring& address : addresses) {
      list << QString::fromStdWString(address);
    }
    mWindow->setInvalidEmailAddresses(list);
  }
}

void LinuxShareManagerCallback::ServerComplete() {
  if (mWindow) {
    mWindow->serverComplete();
  }
}

void LinuxShareManagerCallback::ServerError() {
  if (mWindow) {
    mWindow->serverError();
  }
}

void LinuxShareManagerCallback::PolicyEnforcementError(const std::wstring& message) {
  if (mWindow) {
    mWindow->policyEnforcementError(QString::fromStdWString(message));
  }
}

void LinuxShareManagerCallback::ErrorWithMessage(const std::wstring& message) {
  if (mWindow) {
    mWindow->errorWithMessage(QString::fromStdWString(message));
  }
}

void LinuxShareManagerCallback::CanNotShareError() {
  if (mWindow) {
    mWindow->canNotShareError();
  }
}

}  // namespace ZEV
