/*
 * Draws a two-line menu row and turns a click on it into a request for a pass. The setters and the
 * mouse events change a few fields, and paintEvent derives the look from those fields through
 * CurrentLook and ColoursOf, so no look is stored. A button release runs the stored callback first
 * and closes the surrounding menus after it.
 */
#include "agent/tray/SyncNowView.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace ZEV {
namespace {

const QColor kLabelGrey(87, 87, 87);
constexpr int kMargin = 8;

}  // namespace

SyncNowView::SyncNowView(QWidget* parent)
    : QWidget(parent),
      mTitle(QCoreApplication::translate("Tarnwick", "Synchronize Now")) {
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
}

void SyncNowView::SetLastSyncTime(const QDateTime& time) {
  // The time in the user's locale: date and time in their short forms.
  const QLocale locale;
  mLastSync = locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
              locale.toString(time.time(), QLocale::ShortFormat);
  update();
}

void SyncNowView::SetSyncNowTitle(const QString& title) {
  mTitle = title;
  update();
}

void SyncNowView::SetEnabled(bool enabled) { mEnabled = enabled; }

void SyncNowView::SetOnSynchronize(std::function<void()> onSynchronize) {
  mOnSynchronize = std::move(onSynchronize);
}

// Disabled is tested first, so a disabled row does not light up under the pointer.
SyncNowView::Look SyncNowView::CurrentLook() const {
  if (!mEnabled) {
    return Look::kDisabled;
  }
  return (mMouseIn || mMouseDragged) ? Look::kHighlighted : Look::kNormal;
}

SyncNowView::Colours SyncNowView::ColoursOf(Look look) const {
  const QPalette& colours = palette();
  switch (look) {
    case Look::kHighlighted: {
      const QColor text = colours.color(QPalette::Active, QPalette::HighlightedText);
      return {colours.color(QPalette::Active, QPalette::Highlight), text, text};
    }
    case Look::kDisabled: {
      const QColor text = colours.color(QPalette::Disabled, QPalette::WindowText);
      // Alpha 0 lets the menu's own background show through the fill.
      return {QColor(255, 255, 255, 0), text, text};
    }
    case Look::kNormal:
    default:
      return {QColor(255, 255, 255, 0), colours.color(QPalette::Active, QPalette::WindowText),
              kLabelGrey};
  }
}

QSize SyncNowView::sizeHint() const {
  const QFontMetrics metrics(font());
  // Two text lines, the margins and 4 spare pixels: a font height of 16 gives 32 + 12 + 4 = 48.
  return QSize(260, 2 * metrics.height() + 3 * kMargin / 2 + 4);
}

void SyncNowView::enterEvent(QEnterEvent*) {
  mMouseIn = true;
  repaint();
}

void SyncNowView::leaveEvent(QEvent*) {
  mMouseIn = false;
  repaint();
}

void SyncNowView::mouseMoveEvent(QMouseEvent* event) {
  // Only a move with a button held counts as a drag.
  if (event->buttons() != Qt::NoButton) {
    mMouseDragged = true;
    repaint();
  }
}

void SyncNowView::mouseReleaseEvent(QMouseEvent*) {
  if (mEnabled && mOnSynchronize) {
    mOnSynchronize();
  }
  // The menu is about to vanish under the pointer, so the flag is cleared here and does not wait
  // for a leave event.
  mMouseIn = false;
  CloseMenus();
}

void SyncNowView::CloseMenus() {
  // The row sits in its menu (and that perhaps in a parent menu): close them all.
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* menu = qobject_cast<QMenu*>(w)) {
      menu->close();
    }
  }
}

void SyncNowView::paintEvent(QPaintEvent*) {
  const Look look = CurrentLook();
  const Colours colours = ColoursOf(look);
  if (look == Look::kHighlighted) {
    // One drag event highlights one drawing; after that only the pointer's presence keeps the
    // look. The look was taken above, so this drawing is not affected.
    mMouseDragged = false;
  }
  QPainter painter(this);
  painter.fillRect(rect(), colours.fill);
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  QFont titleFont = font();
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.setPen(colours.title);
  painter.drawText(QRect(kMargin + 12, kMargin / 2 + 1, width() - 2 * kMargin, line),
                   Qt::AlignLeft | Qt::AlignVCenter, mTitle);
  painter.setFont(font());
  painter.setPen(colours.label);
  const QString label = QCoreApplication::translate("Tarnwick", "Last synced:");
  const QRect second(kMargin + 12, kMargin / 2 + line + 3, width() - 2 * kMargin, line);
  painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter, label);
  // The time starts 6 pixels after the label: a label 70 wide moves the left edge by 76 and leaves
  // the right edge in place.
  painter.drawText(second.adjusted(metrics.horizontalAdvance(label) + 6, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter, mLastSync);
}

}  // namespace ZEV
