#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>

class QMenu;

namespace ZEV {

// The synchronise-now row of the signed-in menu: its title ("Synchronize Now" or
// "Synchronizing Folders"), and "Last synced:" with the time of the last redraw in the
// synchronised state. Three looks: enabled with the pointer outside (no fill, the standard
// text colour, grey 87/255 for label and time), highlighted while the pointer is inside or
// after a drag (the selection fill and text colour), and disabled (no fill, the disabled text
// colour). A click asks for a pass when enabled and in every case closes the menu.
//
// Thread contract: main thread only.
class SyncNowView : public QWidget {
  Q_OBJECT
 public:
  enum class Look { kNormal, kHighlighted, kDisabled };

  explicit SyncNowView(QWidget* parent = nullptr);

  void SetLastSyncTime(const QDateTime& time);
  void SetSyncNowTitle(const QString& title);
  // Only stores the flag; the next drawing shows it.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return mEnabled; }
  // Called on an enabled click.
  void SetOnSynchronize(std::function<void()> onSynchronize);

  QString Title() const { return mTitle; }
  QString LastSyncText() const { return mLastSync; }
  Look CurrentLook() const;
  // The colours of a look: fill, title, label and time.
  struct Colours {
    QColor fill, title, label;
  };
  Colours ColoursOf(Look look) const;

  QSize sizeHint() const override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void CloseMenus();

  QString mTitle;
  QString mLastSync;
  bool mMouseIn = false;
  bool mMouseDragged = false;
  bool mEnabled = true;
  std::function<void()> mOnSynchronize;
};

}  // namespace ZEV
