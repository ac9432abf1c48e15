#pragma once

// What the share window's tests share: participant lists read from a folder answer, a host
// that records what the window hands the desktop, a share manager that records what the window
// asks of it, and a wait on the event loop.

#include <QApplication>
#include <QMessageBox>
#include <boost/make_shared.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/AppManagerBase.h"
#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "support/WorkspaceFolders.h"
#include "windows/share/IShareManager.h"
#include "windows/share/SharedUsersList.h"
#include "windows/sharewindow/ContactList.h"
#include "windows/sharewindow/IShareWindowHost.h"

namespace ZEVTest {

// Runs the event loop until done() holds; a test that never meets it is ended by CTest.
inline void WaitUntil(const std::function<bool()>& done) {
  while (!done()) {
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
}

struct Participant {
  std::string email;
  std::string status;
  bool canWrite;
  std::string accountId;
  std::string name;
};

// The participant list of a folder owned by workspace W1, as the folder answer gives it; the
// signed-in user is the owner or a participant of workspace W9. A participant whose account is
// "owner" belongs to W1.
inline boost::shared_ptr<ZEV::SharedUsersList> Participants(bool signedInOwns,
                                                            const std::vector<Participant>& rows) {
  std::ostringstream xml;
  xml << "<folder><participantList><participants>"
      << "<participant id='S'><self>true</self><participantWorkspaceId>"
      << (signedInOwns ? "W1" : "W9") << "</participantWorkspaceId></participant>";
  int id = 0;
  for (const Participant& row : rows) {
    ++id;
    xml << "<participant id='P" << id << "'><self>false</self><email>" << row.email
        << "</email><status>" << row.status << "</status><canWrite>"
        << (row.canWrite ? "true" : "false") << "</canWrite><userAccountId>" << row.accountId
        << "</userAccountId><firstName>" << row.name << "</firstName><participantWorkspaceId>"
        << (row.accountId == "owner" ? "W1" : "W" + std::to_string(id + 1))
        << "</participantWorkspaceId></participant>";
  }
  xml << "</participants></participantList></folder>";
  std::wistringstream in(ZEV::UTF8ToWide(xml.str()));
  auto document = boost::make_shared<boost::property_tree::wptree>();
  boost::property_tree::read_xml(in, *document);
  return boost::make_shared<ZEV::SharedUsersList>(document, L"W1");
}

// Forgets every stored contact. The configuration the contacts' path comes from needs the
// workspace folders.
inline void ForgetContacts() {
  MakeWorkspaceFolders();
  ZEV::ContactList::done();
  std::filesystem::remove(ZEV::AppManager()->GetConfiguration()->GetParticipantDatabaseFilespec());
}

class RecordingShareWindowHost : public ZEV::IShareWindowHost {
 public:
  boost::shared_ptr<ZEV::ISynchronizationContextSession> GetSession() override { return session; }
  void ForceOptionsUpdate() override {}
  void DoSynchronize(bool) override { ++syncs; }
  ZEV::OptionInformation GetOption(ZEV::OptionType type) override {
    const auto found = options.find(type);
    return found == options.end() ? ZEV::OptionInformation(type) : found->second;
  }
  void DisplayURLInBrowser(const std::wstring& url) override {
    opened.push_back(ZEV::WideToUTF8(url));
  }
  void BringAgentToFront() override {}
  void AddSingleSignOnToken(const std::wstring& link, LinkCallback done) override {
    done(link + L"?key=token");
  }
  std::wstring WorkspaceRelativePath(const std::wstring& absolutePath) override {
    return absolutePath.rfind(L"/home/u/Tarnwick/", 0) == 0 ? absolutePath.substr(17)
                                                            : std::wstring();
  }
  int GetSyncStateForPath(const std::wstring&) override { return syncState; }

  boost::shared_ptr<ZEV::ISynchronizationContextSession> session;
  std::map<ZEV::OptionType, ZEV::OptionInformation> options;
  std::vector<std::string> opened;
  int syncState = 2;
  int syncs = 0;
};

// Records the window's requests; the test answers them through the window's entry points.
class RecordingShareManager : public ZEV::IShareManager {
 public:
  void GetFolderInfo(const std::wstring& localPath) override {
    calls.push_back("GetFolderInfo " + ZEV::WideToUTF8(localPath));
  }
  void SendInvites(const std::wstring&, const std::vector<std::wstring>& emails,
                   const std::wstring& message, bool canWrite, bool requiresLogin,
                   bool requiresLoginShown) override {
    std::string text = "SendInvites [";
    for (std::size_t i = 0; i < emails.size(); ++i) {
      text += (i ? "," : "") + ZEV::WideToUTF8(emails[i]);
    }
    calls.push_back(text + "] " + ZEV::WideToUTF8(message) + (canWrite ? " write" : " read") +
                    (requiresLogin ? " login" : "") + (requiresLoginShown ? " shown" : ""));
  }
  void UpdateUsers(const std::wstring&, boost::shared_ptr<ZEV::SharedUsersList> users,
                   bool requiresLogin, bool setRequiresLogin) override {
    updated = users;
    calls.push_back(std::string("UpdateUsers") + (requiresLogin ? " login" : "") +
                    (setRequiresLogin ? " set" : ""));
  }
  void CompleteSharing() override { calls.push_back("CompleteSharing"); }

  std::vector<std::string> calls;
  boost::shared_ptr<ZEV::SharedUsersList> updated;
};

// The open message box on the window: its title and text; empty strings when none is open.
inline std::pair<std::string, std::string> OpenAlert(QWidget* window) {
  for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
    if (box->isVisible()) {
      return {box->text().toStdString(), box->informativeText().toStdString()};
    }
  }
  return {};
}

// Closes every message box on the window.
inline void CloseAlerts(QWidget* window) {
  for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
    box->done(QMessageBox::Ok);
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace ZEVTest
