#pragma once

#include <QString>

class QButtonGroup;
class QCheckBox;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace ZEV {

class CommandCapableTextView;
class EmailTokenField;

// The widgets of the share window "SharingWindow", laid out once on the dialog: a tab view
// with the share pane (first tab) and the manage pane (last tab), each holding an owner's and
// a non-owner's variant, then the busy view and the cannot-share view. It connects nothing:
// the controller wires the controls to its actions and decides what is visible.
class ShareWindowLayout {
 public:
  explicit ShareWindowLayout(QDialog* window);

  static QString Localized(const char* english);

  QTabWidget* tabView = nullptr;
  // Share pane.
  QLabel* folderShareLabel = nullptr;
  QWidget* sharingOwnerView = nullptr;
  EmailTokenField* tokenField = nullptr;
  CommandCapableTextView* invitationText = nullptr;
  QButtonGroup* permissionsRadios = nullptr;  // id 1 view and modify, id 0 view only
  QCheckBox* shareVRIButton = nullptr;
  QPushButton* shareCancelButton = nullptr;
  QPushButton* shareButton = nullptr;
  QWidget* sharingNotOwnerView = nullptr;
  QLabel* shareContactOwnerLabel = nullptr;
  QPushButton* shareNotOwnerCloseButton = nullptr;
  // Manage pane.
  QLabel* folderManageLabel = nullptr;
  QWidget* managingOwnerView = nullptr;
  QTableView* manageOwnerTable = nullptr;
  QCheckBox* manageVRIButton = nullptr;
  QPushButton* manageCancelButton = nullptr;
  QPushButton* saveButton = nullptr;
  QWidget* managingNotOwnerView = nullptr;
  QTableView* manageNotOwnerTable = nullptr;
  QPushButton* manageNotOwnerCloseButton = nullptr;
  QLabel* emailAllLabel = nullptr;
  // Busy view.
  QWidget* connectingView = nullptr;
  QProgressBar* connectingIndicator = nullptr;
  // Cannot-share view; its message is a format with two "%@" for the largest file size.
  QWidget* canNotShareView = nullptr;
  QLabel* folderCanNotShareLabel = nullptr;
  QLabel* canNotShareMessage = nullptr;
  QPushButton* upgradeButton = nullptr;
  QPushButton* canNotShareCloseButton = nullptr;

 private:
  QWidget* SharePane();
  QWidget* ManagePane();
  QWidget* ConnectingView();
  QWidget* CanNotShareView();
};

}  // namespace ZEV
