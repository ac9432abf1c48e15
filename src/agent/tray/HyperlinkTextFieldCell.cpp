/*
 * A label keeps its text, link and colour as fields, and a change of text or colour rebuilds its
 * markup through Redraw. A press records whether it began on the text, and the release needs that
 * record before handleClick runs.
 */
#include "agent/tray/HyperlinkTextFieldCell.h"

#include <QMouseEvent>

namespace ZEV {

HyperlinkTextFieldCell::HyperlinkTextFieldCell(QWidget* parent)
    : QLabel(parent), mColour(Qt::blue) {
  setTextFormat(Qt::RichText);
  setCursor(Qt::PointingHandCursor);
}

void HyperlinkTextFieldCell::SetLinkText(const QString& text, const QString& link) {
  mText = text;
  mLink = link;
  mColour = Qt::blue;
  Redraw();
}

void HyperlinkTextFieldCell::setAttributedStringTextColor(const QColor& colour) {
  mColour = colour;
  Redraw();
}

void HyperlinkTextFieldCell::setBackgroundStyle(bool selected) {
  if (selected) {
    setAttributedStringTextColor(Qt::white);
  }
}

// The text is escaped so that angle brackets and ampersands show as typed. One arg call fills both
// places, so a text containing %1 is not itself substituted.
void HyperlinkTextFieldCell::Redraw() {
  // Rich text, not a link anchor: QLabel would open an anchor itself.
  setText(QStringLiteral("<span style=\"color:%1; text-decoration:underline\">%2</span>")
              .arg(mColour.name(), mText.toHtmlEscaped()));
}

bool HyperlinkTextFieldCell::OnText(const QPointF& point) const {
  return contentsRect().contains(point.toPoint());
}

void HyperlinkTextFieldCell::mousePressEvent(QMouseEvent* event) {
  mTracking = OnText(event->position());
  if (mTracking) {
    setAttributedStringTextColor(Qt::red);
  }
}

void HyperlinkTextFieldCell::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before the handler runs, so one press gives at most one click.
  const bool tracked = mTracking;
  mTracking = false;
  if (tracked && OnText(event->position())) {
    handleClick();
  }
}

void HyperlinkTextFieldCell::handleClick() {
  if (!mLink.isEmpty() && mHandler) {
    mHandler(mLink, *this);
  }
}

}  // namespace ZEV
