#pragma once

#include <string>

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <boost/weak_ptr.hpp>

class QLabel;
class QPropertyAnimation;

namespace ZEV {

class NotificationCallbackInterface;

// The agent's own notification window ("NotificationWindow"): a small frameless window with
// the text, bold spans in bold, that sits 10 pixels from the top-right corner of the primary
// screen's free area and steps down by its height + 10 for each newer one. It closes itself
// after its display time and deletes itself when closed; a click runs the notification's
// action and leaves it open. It never takes the keyboard focus from the user's work.
//
// Thread contract: main thread only.
class NotificationWindowController : public QWidget {
  Q_OBJECT

 public:
  NotificationWindowController();
  ~NotificationWindowController() override;

  // Weak: a notification the manager has forgotten is not called any more.
  void setCallback(const boost::weak_ptr<NotificationCallbackInterface>& callback);
  void setMessageStr(const std::wstring& text);
  const std::wstring& messageStr() const { return mMessageStr; }

  void run();
  void setTimer(int seconds);
  void moveUpInChain();
  void moveDownInChain();

  // Where the window stands once its current move has ended.
  QPoint TargetPosition() const { return mTarget; }
  QString MessageHtml() const;
  // At quit: closes and deletes every notification window, told to nobody.
  static void CloseAll();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void timerFireMethod();
  void moveWindowToCorner();
  void MoveTo(const QPoint& position);

  std::wstring mMessageStr;
  boost::weak_ptr<NotificationCallbackInterface> mCallback;
  QTimer mTimer;
  QLabel* message = nullptr;
  QPropertyAnimation* mAnimation = nullptr;
  QPoint mTarget;
};

}  // namespace ZEV
