/*
 * A small top-level window that places itself in the corner of the primary screen, slides along a
 * vertical chain and closes by a timer. The text and callback are set first, then run lays out the
 * text and shows the window, and setTimer starts its life. Timer and user closings both pass
 * through closeEvent, which tells the callback once, after which Qt deletes the window. Moves are
 * reckoned from mTarget, the place where the last move ends, not from the position on screen.
 */
#include "agent/notify/NotificationWindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>

#include "agent/notify/NotificationCallbackInterface.h"
#include "agent/notify/NotificationMarkup.h"

namespace ZEV {
namespace {

// Every window has the same size, since each steps by its own height when the chain moves.
constexpr int kWidth = 340;
constexpr int kHeight = 84;
constexpr int kMargin = 10;
constexpr int kMoveMilliseconds = 200;

}  // namespace

NotificationWindowController::NotificationWindowController()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("NotificationWindow"));
  // Closing frees the object, so it must be created with new and watched through a guarded pointer
  // such as QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(kWidth, kHeight);
  setStyleSheet(QStringLiteral(
      "#NotificationWindow { background: #fdfdfd; border: 1px solid #b8b8b8; }"));
  message = new QLabel(this);
  message->setObjectName(QStringLiteral("message"));
  message->setTextFormat(Qt::RichText);
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(14, 8, 14, 8);
  layout->addWidget(message);
  mTimer.setSingleShot(true);
  connect(&mTimer, &QTimer::timeout, this, &NotificationWindowController::timerFireMethod);
  // Animates the widget's own pos property; as a child of the window it is deleted along with it.
  mAnimation = new QPropertyAnimation(this, "pos", this);
  mAnimation->setDuration(kMoveMilliseconds);
}

NotificationWindowController::~NotificationWindowController() = default;

void NotificationWindowController::setCallback(
    const boost::weak_ptr<NotificationCallbackInterface>& callback) {
  mCallback = callback;
}

void NotificationWindowController::setMessageStr(const std::wstring& text) { mMessageStr = text; }

QString NotificationWindowController::MessageHtml() const { return message->text(); }

// Reads mMessageStr here, so text set after this call does not appear. The window is placed before
// it is shown, so it does not flash up elsewhere first.
void NotificationWindowController::run() {
  message->setText(QString::fromStdWString(NotificationMarkup::BoldHtml(mMessageStr)));
  moveWindowToCorner();
  show();
  raise();
}

void NotificationWindowController::setTimer(int seconds) {
  // Seconds become milliseconds, 5 giving 5000; a negative value counts as 0 and closes the window
  // as soon as the event loop runs.
  mTimer.start(std::max(0, seconds) * 1000);
}

void NotificationWindowController::timerFireMethod() { close(); }

void NotificationWindowController::moveWindowToCorner() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect free = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  mAnimation->stop();
  // Without a screen the free area is taken as 1024 by 768, which gives x = 1024 - 340 - 10 = 674
  // and y = 10.
  mTarget = QPoint(free.x() + free.width() - width() - kMargin, free.y() + kMargin);
  move(mTarget);
}

void NotificationWindowController::MoveTo(const QPoint& position) {
  mAnimation->stop();
  // Set at once, while the animation starts from wherever the window is now. A second step during
  // a running move therefore adds to the intended end, not to a halfway position.
  mTarget = position;
  mAnimation->setStartValue(pos());
  mAnimation->setEndValue(position);
  mAnimation->start();
}

// Away from the corner: down the screen.
void NotificationWindowController::moveUpInChain() {
  // One step is 84 + 10 = 94 pixels: from y 10 to 104, then to 198, even when the second step
  // comes within the 200 milliseconds of the first.
  MoveTo(mTarget + QPoint(0, height() + kMargin));
}

void NotificationWindowController::moveDownInChain() {
  MoveTo(mTarget - QPoint(0, height() + kMargin));
}

void NotificationWindowController::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (const boost::shared_ptr<NotificationCallbackInterface> callback = mCallback.lock()) {
    callback->WindowClick();
  }
}

void NotificationWindowController::closeEvent(QCloseEvent* event) {
  mTimer.stop();
  QWidget::closeEvent(event);
  // Taken out first: the notification may be destroyed by its own call.
  const boost::shared_ptr<NotificationCallbackInterface> callback = mCallback.lock();
  // Emptied before the call, so a further close event finds no callback and the closing is
  // reported once.
  mCallback.reset();
  if (callback) {
    callback->WindowClose();
  }
}

void NotificationWindowController::CloseAll() {
  // topLevelWidgets returns a list of its own, so deleting windows inside the loop does not
  // disturb the iteration.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* notification = qobject_cast<NotificationWindowController*>(window)) {
      notification->mCallback.reset();
      delete notification;
    }
  }
}

}  // namespace ZEV
