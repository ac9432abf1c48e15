/*
 * Builds the share window's widget tree once, and leaves pointers to the widgets the controller
 * needs in public members. The constructor adds a tab view made from SharePane and ManagePane,
 * then the busy and cannot-share views, all in one vertical layout. Nothing is hidden here, so the
 * controller must set a dialog state before the window is shown. Widgets are made without a parent
 * and get one when their layout is attached, so the dialog owns them and the members are plain
 * references that must not be deleted.
 */
#include "windows/sharewindow/ShareWindowLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "windows/sharewindow/CommandCapableTextView.h"
#include "windows/sharewindow/EmailTokenField.h"

namespace ZEV {
namespace {

// Titles take folder names, so the format is plain text: a name such as "<b>x</b>" appears as
// typed. Word wrap keeps a long name from widening the window.
QLabel* Title(const char* name) {
  QLabel* label = new QLabel;
  label->setObjectName(QString::fromLatin1(name));
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Push buttons in a QDialog are auto-default, which lets Enter press whichever has the focus or
// comes first. Turning that off leaves Enter to a button made default explicitly.
QPushButton* Button(const QString& title, const char* name) {
  QPushButton* button = new QPushButton(title);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

// A row of buttons at the right.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
  // The stretch comes first and takes the spare width, which pushes the buttons to the right in
  // the order given.
  QHBoxLayout* row = new QHBoxLayout;
  row->addStretch(1);
  for (QWidget* button : buttons) {
    row->addWidget(button);
  }
  return row;
}

// All edit triggers are on, so selecting or clicking a cell is enough to open its editor. Which
// cells can be edited still depends on the model's flags.
QTableView* Table(const char* name) {
  QTableView* table = new QTableView;
  table->setObjectName(QString::fromLatin1(name));
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::AllEditTriggers);
  // The last column must not take the spare width, because the controller gives it to the email
  // column once a model is set.
  table->horizontalHeader()->setStretchLastSection(false);
  return table;
}

}  // namespace

// Looks the text up in the "SharingWindow" context and returns the English text when no
// translation is installed. The controller's texts pass through here too, so both use one context.
QString ShareWindowLayout::Localized(const char* english) {
  return QCoreApplication::translate("SharingWindow", english);
}

ShareWindowLayout::ShareWindowLayout(QDialog* window) {
  window->setObjectName(QStringLiteral("SharingWindow"));
  window->setWindowTitle(Localized("Share Folder"));
  QVBoxLayout* outer = new QVBoxLayout(window);
  tabView = new QTabWidget(window);
  tabView->setObjectName(QStringLiteral("tabView"));
  // The order matters: the controller opens the share pane as index 0 and the manage pane as the
  // last index. A tab added after Manage would be opened in its place.
  tabView->addTab(SharePane(), Localized("Share"));
  tabView->addTab(ManagePane(), Localized("Manage"));
  // The three top-level views share one layout. Hidden widgets take no room in it, so the one
  // shown for a state fills the window.
  outer->addWidget(tabView);
  outer->addWidget(ConnectingView());
  outer->addWidget(CanNotShareView());
  // A starting size only; the user can still resize the window.
  window->resize(560, 440);
}

// The folder label sits above both variants, so one label serves owners and non-owners, and the
// controller changes its text with the role.
QWidget* ShareWindowLayout::SharePane() {
  QWidget* pane = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(pane);
  folderShareLabel = Title("folderShareLabel");
  layout->addWidget(folderShareLabel);

  sharingOwnerView = new QWidget;
  sharingOwnerView->setObjectName(QStringLiteral("sharingOwnerView"));
  QVBoxLayout* owner = new QVBoxLayout(sharingOwnerView);
  owner->setContentsMargins(0, 0, 0, 0);
  QFormLayout* form = new QFormLayout;
  tokenField = new EmailTokenField;
  tokenField->setObjectName(QStringLiteral("tokenField"));
  tokenField->setPlaceholderText(Localized("Email addresses, separated by commas"));
  form->addRow(Localized("To:"), tokenField);
  invitationText = new CommandCapableTextView;
  invitationText->setObjectName(QStringLiteral("invitationText"));
  invitationText->setPlaceholderText(Localized("Add a message (optional)"));
  form->addRow(Localized("Message:"), invitationText);
  // The group only makes the radio buttons exclusive and gives them ids; their position comes from
  // the radios layout below. Being no widget in a layout, it needs its parent here to be freed.
  permissionsRadios = new QButtonGroup(sharingOwnerView);
  permissionsRadios->setObjectName(QStringLiteral("permissionsRadios"));
  QRadioButton* modify = new QRadioButton(Localized("Can view and modify"));
  QRadioButton* view = new QRadioButton(Localized("Can view only"));
  // The ids are a contract with the controller, which looks buttons up by id and reads checkedId:
  // 1 means view and modify, 0 view only.
  permissionsRadios->addButton(modify, 1);
  permissionsRadios->addButton(view, 0);
  QVBoxLayout* radios = new QVBoxLayout;
  radios->addWidget(modify);
  radios->addWidget(view);
  form->addRow(Localized("Permission:"), radios);
  shareVRIButton = new QCheckBox(Localized("Recipients must sign in to view the folder"));
  shareVRIButton->setObjectName(QStringLiteral("shareVRIButton"));
  // The empty label keeps the box in the field column, aligned with the inputs above.
  form->addRow(QString(), shareVRIButton);
  owner->addLayout(form);
  shareCancelButton = Button(Localized("Cancel"), "shareCancelButton");
  shareButton = Button(Localized("Share"), "shareButton");
  // The only default button in the window, so Enter in the share pane can trigger it even though
  // Button turned auto-default off.
  shareButton->setDefault(true);
  owner->addLayout(ButtonRow({shareCancelButton, shareButton}));
  layout->addWidget(sharingOwnerView);

  sharingNotOwnerView = new QWidget;
  sharingNotOwnerView->setObjectName(QStringLiteral("sharingNotOwnerView"));
  QVBoxLayout* notOwner = new QVBoxLayout(sharingNotOwnerView);
  notOwner->setContentsMargins(0, 0, 0, 0);
  shareContactOwnerLabel = new QLabel;
  shareContactOwnerLabel->setObjectName(QStringLiteral("shareContactOwnerLabel"));
  shareContactOwnerLabel->setWordWrap(true);
  // Rich text makes the controller's anchor clickable. External links are not opened by the label
  // itself, so a click arrives as linkActivated. Any plain text put in here has to be escaped
  // first.
  shareContactOwnerLabel->setTextFormat(Qt::RichText);
  notOwner->addWidget(shareContactOwnerLabel);
  notOwner->addStretch(1);
  shareNotOwnerCloseButton = Button(Localized("Close"), "shareNotOwnerCloseButton");
  notOwner->addLayout(ButtonRow({shareNotOwnerCloseButton}));
  layout->addWidget(sharingNotOwnerView);
  return pane;
}

// The title row with the email link lies outside both variants, so owners and non-owners can each
// write to the participants.
QWidget* ShareWindowLayout::ManagePane() {
  QWidget* pane = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(pane);
  folderManageLabel = Title("folderManageLabel");
  emailAllLabel = new QLabel;
  emailAllLabel->setObjectName(QStringLiteral("emailAllLabel"));
  emailAllLabel->setTextFormat(Qt::RichText);
  // Plain wording for now. The controller reads this text back and wraps it in an anchor, so the
  // translated words are kept in one place.
  emailAllLabel->setText(Localized("Email all participants"));
  QHBoxLayout* title = new QHBoxLayout;
  // The stretch factor of 1 gives the folder label the spare width and keeps the link at the right
  // edge at its own size.
  title->addWidget(folderManageLabel, 1);
  title->addWidget(emailAllLabel);
  layout->addLayout(title);

  managingOwnerView = new QWidget;
  managingOwnerView->setObjectName(QStringLiteral("managingOwnerView"));
  QVBoxLayout* owner = new QVBoxLayout(managingOwnerView);
  owner->setContentsMargins(0, 0, 0, 0);
  // The table is still without a model; the controller sets one when folder data arrives.
  manageOwnerTable = Table("manageOwnerTable");
  owner->addWidget(manageOwnerTable);
  manageVRIButton = new QCheckBox(Localized("Participants with view permission must sign in"));
  manageVRIButton->setObjectName(QStringLiteral("manageVRIButton"));
  owner->addWidget(manageVRIButton);
  manageCancelButton = Button(Localized("Cancel"), "manageCancelButton");
  saveButton = Button(Localized("Save"), "saveButton");
  owner->addLayout(ButtonRow({manageCancelButton, saveButton}));
  layout->addWidget(managingOwnerView);

  managingNotOwnerView = new QWidget;
  managingNotOwnerView->setObjectName(QStringLiteral("managingNotOwnerView"));
  QVBoxLayout* notOwner = new QVBoxLayout(managingNotOwnerView);
  notOwner->setContentsMargins(0, 0, 0, 0);
  manageNotOwnerTable = Table("manageNotOwnerTable");
  // Replaces the triggers set by Table, so non-owners can read the list but cannot open an editor
  // in it.
  manageNotOwnerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  notOwner->addWidget(manageNotOwnerTable);
  layout->addWidget(managingNotOwnerView);

  manageNotOwnerCloseButton = Button(Localized("Close"), "manageNotOwnerCloseButton");
  notOwner->addLayout(ButtonRow({manageNotOwnerCloseButton}));
  return pane;
}

// The stretches above and below centre the text and the bar vertically. The bar becomes a busy
// indicator only when the controller sets its range to 0..0.
QWidget* ShareWindowLayout::ConnectingView() {
  connectingView = new QWidget;
  connectingView->setObjectName(QStringLiteral("connectingView"));
  QVBoxLayout* layout = new QVBoxLayout(connectingView);
  layout->addStretch(1);
  QLabel* label = new QLabel(Localized("Connecting to Tarnwick..."));
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  connectingIndicator = new QProgressBar;
  connectingIndicator->setObjectName(QStringLiteral("connectingIndicator"));
  connectingIndicator->setTextVisible(false);
  layout->addWidget(connectingIndicator);
  layout->addStretch(1);
  return connectingView;
}

QWidget* ShareWindowLayout::CanNotShareView() {
  canNotShareView = new QWidget;
  canNotShareView->setObjectName(QStringLiteral("canNotShareView"));
  QVBoxLayout* layout = new QVBoxLayout(canNotShareView);
  folderCanNotShareLabel = Title("folderCanNotShareLabel");
  layout->addWidget(folderCanNotShareLabel);
  // This text is a format, and the controller saves it at construction. A translation must keep
  // both "%@" marks, as the same size is filled in twice.
  canNotShareMessage = new QLabel(
      Localized("This folder holds a file larger than %@, the largest file your account can "
                "share. Move the files larger than %@ out of the folder, or upgrade your "
                "account to share larger files."));
  canNotShareMessage->setObjectName(QStringLiteral("canNotShareMessage"));
  canNotShareMessage->setWordWrap(true);
  canNotShareMessage->setTextFormat(Qt::PlainText);
  layout->addWidget(canNotShareMessage);
  layout->addStretch(1);
  upgradeButton = Button(Localized("Upgrade"), "upgradeButton");
  canNotShareCloseButton = Button(Localized("Close"), "canNotShareCloseButton");
  // Neither button is made default, so Upgrade is not singled out for Enter.
  layout->addLayout(ButtonRow({canNotShareCloseButton, upgradeButton}));
  return canNotShareView;
}

}  // namespace ZEV
