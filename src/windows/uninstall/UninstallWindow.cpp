/*
 * Lays out the explanation and two buttons in a window of fixed size, and keeps the removal as a
 * function given by the caller. Uninstall runs that function to its end on the calling thread
 * before the window closes and the event loop is told to quit; Cancel goes straight to closing and
 * quitting.
 */
#include "windows/uninstall/UninstallWindow.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ZEV {
namespace {

// All texts share the context "Uninstaller", under which translations are looked up. A text
// without a translation comes back unchanged.
QString Text(const char* key) { return QCoreApplication::translate("Uninstaller", key); }

}  // namespace

// The buttons start without a parent. The button box takes them over, and the layout makes the box
// a child of this window, which deletes them all.
UninstallWindow::UninstallWindow(std::function<bool()> uninstall, QWidget* parent)
    : QWidget(parent),
      mRun(std::move(uninstall)),
      mUninstall(new QPushButton(Text("Uninstall"))),
      mCancel(new QPushButton(Text("Cancel"))) {
  setWindowTitle(Text("Tarnwick Desktop App Uninstaller"));

  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_TrashIcon).pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);
  auto* title = new QLabel(Text("Uninstall Tarnwick Desktop App"));
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  title->setFont(bold);
  auto* body = new QLabel(
      Text("Uninstalling quits Tarnwick Desktop App and removes its settings, its saved sign-in, "
           "its sidebar bookmark, its start at login and its file manager extension.\n\n"
           "Your files stay: the Tarnwick folder is renamed to \"Tarnwick Backup\" in your home "
           "folder."));
  body->setWordWrap(true);
  // A wrapped label of a known width tells the layout its height, so nothing is cut off.
  body->setFixedWidth(400);

  auto* texts = new QVBoxLayout;
  texts->addWidget(title);
  texts->addWidget(body);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addLayout(texts, 1);

  // The box places its buttons by role, in the order the platform style uses, not in the order
  // they are added.
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(mCancel, QDialogButtonBox::RejectRole);
  buttons->addButton(mUninstall, QDialogButtonBox::AcceptRole);
  mUninstall->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(12);
  layout->addWidget(buttons);
  // Holds the window at the layout's size hint: the user cannot resize it, and a longer
  // translation makes it taller.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(mUninstall, &QPushButton::clicked, this, &UninstallWindow::OnUninstall);
  connect(mCancel, &QPushButton::clicked, this, [this] {
    close();
    QCoreApplication::quit();
  });
}

void UninstallWindow::OnUninstall() {
  // Both buttons go dead before the removal starts, because a question asked during it runs its
  // own event loop. A click in that time can neither start a second removal nor quit halfway.
  mUninstall->setEnabled(false);
  mCancel->setEnabled(false);
  // mRun must hold a function, since calling an empty std::function throws.
  mRun();
  close();
  QCoreApplication::quit();
}

}  // namespace ZEV
