#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <functional>
#include <memory>

class QTableView;

namespace ZEV {

class IShareManager;
class IShareManagerCallback;
class IShareWindowHost;
class ManageTableDataSource;
class SharedUsersList;
class ShareWindowLayout;

// The share window: an owner invites addresses to a workspace folder (share pane) and changes
// or removes its participants (manage pane); others see who owns and who takes part. All
// server work goes through one share manager, whose outcomes come back to the entry points
// below through a LinuxShareManagerCallback.
//
// Dialog states: 0 owner panes, 1 non-owner panes, 2 connecting, 3 cannot share. An
// invitation or a save runs in state 2 and starts nothing more until its outcome has arrived.
// Every alert is a window-modal message box with one button; its texts are shown as plain
// text, so a message from the server is shown as it came.
//
// One window per process (shareWindowController); tests may make their own.
//
// Thread contract: main thread only.
class ShareManageWindowController : public QDialog {
  Q_OBJECT

 public:
  using ManagerFactory = std::function<boost::shared_ptr<IShareManager>(
      boost::shared_ptr<IShareManagerCallback> callback)>;
  enum DialogState {
    kOwnerState = 0,
    kNotOwnerState = 1,
    kConnectingState = 2,
    kCanNotShareState = 3
  };

  ShareManageWindowController(boost::shared_ptr<IShareWindowHost> host, ManagerFactory factory,
                              QWidget* parent = nullptr);
  ~ShareManageWindowController() override;

  // The process's window: Install sets the host it is made with on first use, Release (at
  // the end of the event loop) destroys it. Empty before Install.
  static void Install(boost::shared_ptr<IShareWindowHost> host);
  static ShareManageWindowController* shareWindowController();
  static void Release();

  // Open the window on a folder, on the share pane (first tab) or the manage pane (last tab).
  void showSharingPane(const QString& path);
  void showManagePane(const QString& path);

  // The share manager's outcomes.
  void folderDataLoaded(boost::shared_ptr<SharedUsersList> users, const QString& folderType,
                        const QString& ownedBy, bool requiresLogin);
  void folderError();
  void setInvalidEmailAddresses(const QStringList& addresses);
  void serverComplete();
  void serverError();
  void policyEnforcementError(const QString& message);
  void errorWithMessage(const QString& message);
  void canNotShareError();

  // The window's actions. cancel's sender decides whether the permission choice resets.
  void share();
  void cancel(QObject* sender);
  void saveChanges();
  void upgrade();
  void emailOwner();
  void emailAll();
  void shareSelectionDidChange();
  void manageSelectionDidChange();

  void setDialogState(int state);
  int dialogState() const { return mDialogState; }
  QString localPath() const { return mLocalPath; }
  bool isOwner() const { return mIsOwner; }
  bool isVRIMandatory() const { return mIsVRIMandatory; }
  // An invitation or a save waits for its outcome.
  bool flowInFlight() const { return mFlowInFlight; }
  const ShareWindowLayout& views() const { return *mLayout; }
  ManageTableDataSource* tableData() const { return mTableData; }
  // The owner's "mailto:" link in the owner contact text; empty when it has none.
  QString ownerContactLink() const { return mOwnerLink; }
  int shareContactOwnerLabelURLIndex() const { return mOwnerLinkIndex; }

 protected:
  // The close box and Escape cancel from outside the share pane.
  void reject() override;

 private:
  void setUpWindow();
  void showRoleState();
  // Enters the connecting state for an invitation or a save; false while one is running.
  bool beginFlow();
  void endFlow();
  void showAlert(const QString& title, const QString& text);
  void openEmailClient(const QString& url);
  void notifyFinderOfShareChange(const QString& path);
  void decorateLinkCells(QTableView* table);
  void resetPermissionChoice();
  QString folderName() const;

  boost::shared_ptr<IShareWindowHost> mHost;
  std::unique_ptr<ShareWindowLayout> mLayout;
  boost::shared_ptr<IShareManager> mShareManager;
  ManageTableDataSource* mTableData = nullptr;
  QString mLocalPath;
  QString mCanNotShareFormat;
  QString mOwnerLink;
  int mOwnerLinkIndex = -1;
  int mDialogState = -1;
  bool mIsOwner = false;
  bool mIsVRIMandatory = false;
  bool mFlowInFlight = false;
};

}  // namespace ZEV
