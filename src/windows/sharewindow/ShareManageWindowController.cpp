/*
 * Drives the share window from opening a folder to the outcome of an invitation or a save. Opening
 * stores the path, resets the controls, enters the connecting state and asks the share manager for
 * the folder's data; folderDataLoaded then builds the participant table and picks the owner or
 * non-owner panes. share and saveChanges both pass through beginFlow, which blocks a second
 * request until an outcome calls endFlow. mLocalPath, mTableData and mIsOwner carry the current
 * folder between these steps, so they must be set before the actions that read them run.
 */
#include "windows/sharewindow/ShareManageWindowController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <boost/make_shared.hpp>
#include <exception>

#include "agent/PlaceholderText.h"
#include "agent/tray/HyperlinkTextFieldCell.h"
#include "events/SynchronizationState.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "foundation/StNotificationSenderBridge.h"
#include "foundation/TextUtils.h"
#include "foundation/options/OptionType.h"
#include "windows/share/IShareManager.h"
#include "windows/share/ShareManager.h"
#include "windows/share/SharedUsersList.h"
#include "windows/sharewindow/CommandCapableTextView.h"
#include "windows/sharewindow/ContactList.h"
#include "windows/sharewindow/EmailAddressRules.h"
#include "windows/sharewindow/EmailTokenField.h"
#include "windows/sharewindow/IShareWindowHost.h"
#include "windows/sharewindow/LinuxShareManagerCallback.h"
#include "windows/sharewindow/MailLink.h"
#include "windows/sharewindow/ManageTableDataSource.h"
#include "windows/sharewindow/PermissionItemDelegate.h"
#include "windows/sharewindow/ShareWindowLayout.h"

namespace ZEV {
namespace {

QString T(const char* english) { return ShareWindowLayout::Localized(english); }

QString Fill(const QString& format, const QStringList& values) {
  return PlaceholderText::Fill(format, values);
}

// A function-local static, so the host slot is made on first use. It stays empty until Install and
// is emptied again by Release.
boost::shared_ptr<IShareWindowHost>& InstalledHost() {
  static boost::shared_ptr<IShareWindowHost> host;
  return host;
}

// The QPointer turns null by itself when the window is destroyed, so a later shareWindowController
// call does not return a dangling pointer.
QPointer<ShareManageWindowController>& Instance() {
  static QPointer<ShareManageWindowController> instance;
  return instance;
}

// These are button group ids, not indexes. They must equal the ids ShareWindowLayout::SharePane
// passes to addButton, because share compares checkedId with them.
constexpr int kViewAndModify = 1;
constexpr int kViewOnly = 0;

}  // namespace

// The manager is built through the factory so that a caller can supply another one. Its callback
// is bound to this window, which is why the factory takes the callback and not the other way
// round.
ShareManageWindowController::ShareManageWindowController(boost::shared_ptr<IShareWindowHost> host,
                                                         ManagerFactory factory, QWidget* parent)
    : QDialog(parent), mHost(std::move(host)), mLayout(new ShareWindowLayout(this)) {
  mShareManager = factory(boost::make_shared<LinuxShareManagerCallback>(this));
  const ShareWindowLayout& v = *mLayout;
  // The label's initial text is the format with its "%@" marks. It is kept here because
  // canNotShareError overwrites the label with the filled text, which has no marks left for the
  // next folder's size.
  mCanNotShareFormat = v.canNotShareMessage->text();
  // A view does not take ownership of a delegate, so the table is passed as its parent to have it
  // freed with the table.
  v.manageOwnerTable->setItemDelegateForColumn(ManageTableDataSource::kPermission,
                                               new PermissionItemDelegate(v.manageOwnerTable));
  connect(v.shareButton, &QPushButton::clicked, this, [this] { share(); });
  connect(v.saveButton, &QPushButton::clicked, this, [this] { saveChanges(); });
  connect(v.upgradeButton, &QPushButton::clicked, this, [this] { upgrade(); });
  // The five closing buttons share one handler. Each lambda captures its own button, so cancel can
  // tell the share pane's Cancel from the others.
  for (QPushButton* button : {v.shareCancelButton, v.shareNotOwnerCloseButton, v.manageCancelButton,
                              v.manageNotOwnerCloseButton, v.canNotShareCloseButton}) {
    connect(button, &QPushButton::clicked, this, [this, button] { cancel(button); });
  }
  // idClicked is emitted for a user's click, not for setChecked. Code that changes the choice
  // itself must therefore update the sign-in box too, as cancel and setUpWindow do.
  connect(v.permissionsRadios, &QButtonGroup::idClicked, this,
          [this] { shareSelectionDidChange(); });
  connect(v.shareContactOwnerLabel, &QLabel::linkActivated, this, [this] { emailOwner(); });
  connect(v.emailAllLabel, &QLabel::linkActivated, this, [this] { emailAll(); });
  // The label's own text as a link; the link itself is never opened: emailAll builds it.
  v.emailAllLabel->setText(
      QStringLiteral("<a href=\"mailto:\">%1</a>").arg(v.emailAllLabel->text().toHtmlEscaped()));
  resetPermissionChoice();
  setDialogState(kConnectingState);
}

// Defined here, where ShareWindowLayout is a complete type. The header only forward-declares it,
// and the unique_ptr could not delete it there.
ShareManageWindowController::~ShareManageWindowController() = default;

// Affects only a window made afterwards: an existing one keeps the host it was constructed with.
void ShareManageWindowController::Install(boost::shared_ptr<IShareWindowHost> host) {
  InstalledHost() = std::move(host);
}

// Makes the window on the first call after Install and returns that same one later. Without an
// installed host and with no window it returns null, so callers must check.
ShareManageWindowController* ShareManageWindowController::shareWindowController() {
  if (!Instance() && InstalledHost()) {
    // The window's host also serves as the share manager's host. The lambda holds its own shared
    // reference, independent of the slot that Release empties.
    const boost::shared_ptr<IShareManagerHost> managerHost = InstalledHost();
    Instance() = new ShareManageWindowController(
        InstalledHost(), [managerHost](boost::shared_ptr<IShareManagerCallback> callback) {
          return boost::make_shared<ShareManager>(managerHost, std::move(callback));
        });
  }
  return Instance();
}

// Deleting a null pointer is harmless, so this works even if the window was never opened. With the
// host gone too, shareWindowController returns null until the next Install.
void ShareManageWindowController::Release() {
  delete Instance().data();
  InstalledHost().reset();
}

// cleanPath drops a trailing slash, without which fileName would be empty: "/work/Docs/" becomes
// "/work/Docs" and gives "Docs".
QString ShareManageWindowController::folderName() const {
  return QFileInfo(QDir::cleanPath(mLocalPath)).fileName();
}

// ---- opening ----

void ShareManageWindowController::showSharingPane(const QString& path) {
  // The path must be stored first: setUpWindow uses it for the folder label and for the
  // GetFolderInfo request.
  mLocalPath = path;
  setUpWindow();
  mLayout->tabView->setCurrentIndex(0);
}

void ShareManageWindowController::showManagePane(const QString& path) {
  mLocalPath = path;
  setUpWindow();
  // The manage pane is addressed as the last tab: with the two tabs of the layout, count() - 1 is
  // index 1.
  mLayout->tabView->setCurrentIndex(mLayout->tabView->count() - 1);
}

// Clears what the previous folder left in the controls, since the same window is reused for each
// folder, and then requests the new folder's data.
void ShareManageWindowController::setUpWindow() {
  const ShareWindowLayout& v = *mLayout;
  show();
  raise();
  activateWindow();
  mHost->BringAgentToFront();
  v.tokenField->clear();
  v.invitationText->clear();
  v.folderManageLabel->setText(Fill(T("Edit permission to the %@ folder."), {folderName()}));

  // The policy's enabled value is the starting value of both sign-in boxes. When the policy is
  // mandatory the boxes are also locked, and folderDataLoaded leaves the manage box at this value.
  const OptionInformation policy = mHost->GetOption(kOptionPolicy39);
  mIsVRIMandatory = policy.GetMandatory();
  for (QCheckBox* box : {v.shareVRIButton, v.manageVRIButton}) {
    box->setEnabled(!mIsVRIMandatory);
    box->setChecked(policy.GetEnabled());
  }
  resetPermissionChoice();
  // Matches the choice just reset to view and modify, for which the sign-in box does not apply.
  // The reset emits no idClicked, so the box has to be hidden explicitly.
  v.shareVRIButton->hide();

  // The connecting state comes before the request, because the outcome selects the next state. In
  // the other order, an outcome delivered during the call would be covered by the connecting view.
  setDialogState(kConnectingState);
  mShareManager->GetFolderInfo(mLocalPath.toStdWString());
}

// The button group is exclusive, so checking view and modify also unchecks view only.
void ShareManageWindowController::resetPermissionChoice() {
  mLayout->permissionsRadios->button(kViewOnly)->setChecked(false);
  mLayout->permissionsRadios->button(kViewAndModify)->setChecked(true);
}

// Hides all state-dependent views first and then shows those of the new state, so nothing from the
// old state remains. In the two role states the owner or non-owner variant is shown in both tabs
// at once; the tab view decides which one is seen.
void ShareManageWindowController::setDialogState(int state) {
  const ShareWindowLayout& v = *mLayout;
  for (QWidget* view :
       {v.connectingView, v.canNotShareView, static_cast<QWidget*>(v.tabView), v.sharingOwnerView,
        v.sharingNotOwnerView, v.managingOwnerView, v.managingNotOwnerView}) {
    view->hide();
  }
  // A non-empty range stops the busy animation, which a progress bar runs while minimum and
  // maximum are both 0.
  v.connectingIndicator->setRange(0, 1);
  mDialogState = state;
  switch (state) {
    case kOwnerState:
      v.tabView->show();
      v.sharingOwnerView->show();
      v.managingOwnerView->show();
      break;
    case kNotOwnerState:
      v.tabView->show();
      v.sharingNotOwnerView->show();
      v.managingNotOwnerView->show();
      break;
    case kConnectingState:
      v.connectingView->show();
      v.connectingIndicator->setRange(0, 0);  // runs the busy indicator
      break;
    case kCanNotShareState:
      v.canNotShareView->show();
      break;
    default:
      break;
  }
}

// Uses the role from the last folderDataLoaded. It is false until the first one, which selects the
// non-owner panes.
void ShareManageWindowController::showRoleState() {
  setDialogState(mIsOwner ? kOwnerState : kNotOwnerState);
}

// ---- outcomes ----

void ShareManageWindowController::folderDataLoaded(boost::shared_ptr<SharedUsersList> users,
                                                   const QString& folderType,
                                                   const QString& ownedBy, bool requiresLogin) {
  const ShareWindowLayout& v = *mLayout;
  // A null list is replaced by an empty one, so the loop and the table model below need no null
  // checks.
  if (!users) {
    users = boost::make_shared<SharedUsersList>();
  }
  // A private folder has no participants to manage: only the share pane is reachable.
  if (folderType == QStringLiteral("private")) {
    v.tabView->setCurrentIndex(0);
    v.tabView->tabBar()->hide();
  } else {
    v.tabView->tabBar()->show();
  }

  // Both stay empty when no participant's account id equals ownedBy; the contact text is then
  // shown without a link.
  QString ownerName;
  QString ownerEmail;
  for (long i = 0; i < users->Count(); ++i) {
    const SharedUser user = users->User(i);
    if (QString::fromStdWString(user.UserAccountId()) == ownedBy) {
      ownerName = QString::fromStdWString(user.Name());
      ownerEmail = QString::fromStdWString(user.Email());
    }
  }
  const QString contact =
      Fill(T("To invite more users, please contact the owner of this shared folder: %@ (%@)."),
           {ownerName, ownerEmail});
  // Finds where the address begins in the filled, possibly translated text. For an owner named Ann
  // the English text has 70 characters before the name, and "Ann (" adds 5, giving index 75. An
  // empty address is excluded first, since indexOf would report a match for it.
  mOwnerLinkIndex = ownerEmail.isEmpty() ? -1 : contact.indexOf(ownerEmail);
  if (mOwnerLinkIndex < 0) {
    mOwnerLink.clear();
    v.shareContactOwnerLabel->setText(contact.toHtmlEscaped());
  } else {
    // The text is escaped in three parts, so only the anchor itself is markup and a name holding
    // "<" shows literally. The two-argument arg call fills both places in one pass, so a percent
    // sequence inside the link is not taken for a place marker.
    mOwnerLink = MailLink::ForAddress(ownerEmail);
    v.shareContactOwnerLabel->setText(
        contact.left(mOwnerLinkIndex).toHtmlEscaped() +
        QStringLiteral("<a href=\"%1\" style=\"color: blue; text-decoration: underline;\">%2</a>")
            .arg(mOwnerLink.toHtmlEscaped(), ownerEmail.toHtmlEscaped()) +
        contact.mid(mOwnerLinkIndex + ownerEmail.size()).toHtmlEscaped());
  }

  // The old model stays alive until the table has been given the new one, and is deleted only
  // after that. Both are children of the window, so without the delete each opened folder would
  // leave a model behind until the window's end.
  ManageTableDataSource* previous = mTableData;
  mTableData = new ManageTableDataSource(users, this);
  // An edit in the table can add or remove the last view-only participant, so each data change
  // re-evaluates the sign-in box.
  connect(mTableData, &QAbstractItemModel::dataChanged, this,
          [this] { manageSelectionDidChange(); });
  mIsOwner = users->IsOwner();
  QTableView* table = nullptr;
  QString titleFormat;
  if (mIsOwner) {
    manageSelectionDidChange();
    v.tokenField->setSharedUsersList(users);
    table = v.manageOwnerTable;
    titleFormat = T("Send invitation to share the %@ folder.");
  } else {
    v.tokenField->resetSharedUsersList();
    table = v.manageNotOwnerTable;
    titleFormat = T("%@ folder.");
  }
  // The model comes first: the header has no email section to stretch before it, and index widgets
  // can be set only for indexes of the table's current model.
  table->setModel(mTableData);
  table->horizontalHeader()->setSectionResizeMode(ManageTableDataSource::kEmail,
                                                  QHeaderView::Stretch);
  decorateLinkCells(table);
  delete previous;
  v.folderShareLabel->setText(Fill(titleFormat, {folderName()}));
  // The folder's own setting replaces the policy's starting value, unless the policy is mandatory.
  if (!mIsVRIMandatory) {
    v.manageVRIButton->setChecked(requiresLogin);
  }
  showRoleState();
}

// Covers each email cell with a clickable link widget, which the table then owns. Text and link
// are copied from the model at this moment, so a new model needs a new call.
void ShareManageWindowController::decorateLinkCells(QTableView* table) {
  for (int row = 0; row < mTableData->rowCount(); ++row) {
    const QModelIndex index = mTableData->index(row, ManageTableDataSource::kEmail);
    HyperlinkTextFieldCell* cell = new HyperlinkTextFieldCell;
    // The widget lies over a cell the delegate still paints. Filling its background keeps that
    // text from showing through.
    cell->setAutoFillBackground(true);
    cell->SetLinkText(index.data(Qt::DisplayRole).toString(),
                      index.data(ManageTableDataSource::kLinkRole).toString());
    cell->setHyperlinkClickHandler(
        [this](const QString& link, HyperlinkTextFieldCell&) { openEmailClient(link); });
    table->setIndexWidget(index, cell);
  }
}

// Undoes beginFlow's lock but leaves the dialog state alone, so each outcome must choose its state
// itself. It is also called for outcomes that no flow preceded, where it changes nothing.
void ShareManageWindowController::endFlow() {
  mFlowInFlight = false;
  mLayout->shareButton->setEnabled(true);
  mLayout->saveButton->setEnabled(true);
}

// open() returns at once, so the caller continues while the alert is up. The box is therefore on
// the heap and deletes itself when closed.
void ShareManageWindowController::showAlert(const QString& title, const QString& text) {
  QMessageBox* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setText(title);
  box->setInformativeText(text);
  // Server messages are shown as they came, never read as markup.
  if (QLabel* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    informative->setTextFormat(Qt::PlainText);
  }
  box->setStandardButtons(QMessageBox::Ok);
  box->open();
}

// Reached from share's own check as well as from the share manager. The addresses are not named in
// the alert; the entered tokens stay in the field for correction.
void ShareManageWindowController::setInvalidEmailAddresses(const QStringList&) {
  endFlow();
  showRoleState();
  showAlert(T("Invalid email address"),
            T("An invalid email address was entered, please try again."));
}

void ShareManageWindowController::serverError() {
  endFlow();
  showRoleState();
  showAlert(T("Unable to connect"),
            T("Unable to contact Tarnwick.  Please close this window, check your internet "
              "connection, and retry."));
}

void ShareManageWindowController::folderError() {
  endFlow();
  showRoleState();
  showAlert(T("Folder information unavailable"),
            T("Folder information is currently unavailable.  Please close the dialog and try "
              "again soon."));
}

void ShareManageWindowController::policyEnforcementError(const QString& message) {
  endFlow();
  showRoleState();
  showAlert(T("Error sharing"), message);
}

void ShareManageWindowController::errorWithMessage(const QString& message) {
  endFlow();
  showRoleState();
  showAlert(T("Error sharing"), message);
}

// The only outcome that leaves the role panes: it ends in the cannot-share view, with the size
// limit filled into both marks of the saved format.
void ShareManageWindowController::canNotShareError() {
  endFlow();
  const ShareWindowLayout& v = *mLayout;
  v.folderCanNotShareLabel->setText(Fill(T("%@ folder."), {folderName()}));
  const OptionInformation maxFileSize = mHost->GetOption(kOptionMaxFileSize);
  const QString size = QString::fromStdWString(
      HumanReadableFileSize(static_cast<unsigned long long>(maxFileSize.GetValue())));
  v.canNotShareMessage->setText(Fill(mCanNotShareFormat, {size, size}));
  setDialogState(kCanNotShareState);
}

// Tokens are read here, before a later opening clears the field, and are recorded as contacts
// without a name. The file manager is told last, when the window is already hidden.
void ShareManageWindowController::serverComplete() {
  endFlow();
  showRoleState();
  mShareManager->CompleteSharing();
  for (const QString& token : mLayout->tokenField->tokens()) {
    ContactList::addContact(token, QString());
  }
  ContactList::done();
  hide();
  notifyFinderOfShareChange(mLocalPath);
}

// Sends the folder's current sync state under the name for that state. An empty relative path or
// an empty name ends it without sending, and a standard exception is logged, so a failure here
// does not undo the completed share.
void ShareManageWindowController::notifyFinderOfShareChange(const QString& path) {
  try {
    const std::wstring relative = mHost->WorkspaceRelativePath(path.toStdWString());
    if (relative.empty()) {
      return;
    }
    const std::wstring name = FileStateNotificationName(mHost->GetSyncStateForPath(relative));
    if (!name.empty()) {
      StNotificationSenderBridge(name, kFilePathKey, relative);
    }
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kShareInterface,
                 L"Exception in ShareManageWindowController::notifyFinderOfShareChange: "
                     << e.what() << L". The file manager keeps the folder's old state.");
  }
}

// ---- actions ----

bool ShareManageWindowController::beginFlow() {
  // The share manager runs one flow at a time and drops a second one without an outcome,
  // which would leave the window connecting for good.
  if (mFlowInFlight) {
    return false;
  }
  // Set before any request goes out. From here on, each path must reach an outcome that calls
  // endFlow, or both buttons stay disabled.
  mFlowInFlight = true;
  mLayout->shareButton->setEnabled(false);
  mLayout->saveButton->setEnabled(false);
  setDialogState(kConnectingState);
  return true;
}

void ShareManageWindowController::share() {
  if (!beginFlow()) {
    return;
  }
  const ShareWindowLayout& v = *mLayout;

  const QString message = v.invitationText->toPlainText();
  const bool canWrite = v.permissionsRadios->checkedId() == kViewAndModify;
  const bool requiresLogin = v.shareVRIButton->isChecked();
  // isHidden reports the box's own flag. isVisible would be false here in any case, because
  // beginFlow has already hidden the pane around it.
  const bool requiresLoginShown = !v.shareVRIButton->isHidden();
  // One bad address stops the whole invitation: with three tokens of which one is invalid, valid
  // holds two, invalid holds one, and nothing is sent.
  std::vector<std::wstring> valid;
  QStringList invalid;
  for (const QString& token : v.tokenField->tokens()) {
    const QString address = EmailAddressRules::trimEmailAddress(token);
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kShareInterface,
                 L"Validating email address: " << address.toStdWString());
    if (EmailAddressRules::validEmailAddress(address)) {
      valid.push_back(address.toStdWString());
    } else {
      invalid << address;
    }
  }
  if (!invalid.isEmpty()) {
    setInvalidEmailAddresses(invalid);
    return;
  }
  mShareManager->SendInvites(mLocalPath.toStdWString(), valid, message.toStdWString(), canWrite,
                             requiresLogin, requiresLoginShown);
}

void ShareManageWindowController::saveChanges() {
  // The table is checked first, so that beginFlow does not lock the window when there is nothing
  // to save and no outcome would follow.
  if (!mTableData || !beginFlow()) {
    return;
  }
  const ShareWindowLayout& v = *mLayout;
  mShareManager->UpdateUsers(mLocalPath.toStdWString(), mTableData->getSharedUsersList(),
                             v.manageVRIButton->isChecked(), !v.manageVRIButton->isHidden());
}

// Hides the window without ending a running flow; mFlowInFlight stays set until the outcome
// arrives. Only the share pane's Cancel resets the permission choice, followed by the sign-in box
// that depends on it.
void ShareManageWindowController::cancel(QObject* sender) {
  if (sender == mLayout->shareCancelButton) {
    resetPermissionChoice();
    shareSelectionDidChange();
  }
  ContactList::done();
  hide();
}

// QDialog sends Escape and the close box here. The null sender matches no button, and since the
// base method is not called, the dialog does not emit rejected or finished.
void ShareManageWindowController::reject() { cancel(nullptr); }

// The sign-in requirement is offered only for view-only invitations, so the box is hidden when id
// 1 is checked.
void ShareManageWindowController::shareSelectionDidChange() {
  mLayout->shareVRIButton->setHidden(mLayout->permissionsRadios->checkedId() == kViewAndModify);
}

// The box is shown only while some participant is read-only. Setting it while the pane is hidden
// is fine: the flag takes effect when the pane appears.
void ShareManageWindowController::manageSelectionDidChange() {
  mLayout->manageVRIButton->setVisible(mTableData && mTableData->anyReadOnlyUsers());
}

void ShareManageWindowController::openEmailClient(const QString& url) {
  mHost->DisplayURLInBrowser(url.toStdWString());
}

void ShareManageWindowController::emailOwner() {
  if (!mOwnerLink.isEmpty()) {
    openEmailClient(mOwnerLink);
  }
}

// Returns before building a link when no data has loaded or the table is empty; otherwise one
// message is addressed to the rows' email values.
void ShareManageWindowController::emailAll() {
  if (!mTableData || mTableData->rowCount() == 0) {
    return;
  }
  QStringList addresses;
  for (int row = 0; row < mTableData->rowCount(); ++row) {
    addresses << mTableData
                     ->objectValue(ManageTableDataSource::Identifier(ManageTableDataSource::kEmail),
                                   row)
                     .toString();
  }
  openEmailClient(MailLink::ForAll(addresses));
}

void ShareManageWindowController::upgrade() {
  // The link carries a sign-on key once the host has added it: it is never logged.
  const QPointer<ShareManageWindowController> self(this);
  // The host may answer after the window has been destroyed. The guarded pointer is then null and
  // the answer is dropped.
  mHost->AddSingleSignOnToken(mHost->GetOption(kOptionLinkUpgradeAccount).GetStringValue(),
                              [self](const std::wstring& url) {
                                if (self) {
                                  self->mHost->DisplayURLInBrowser(url);
                                }
                              });
}

}  // namespace ZEV
