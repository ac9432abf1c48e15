#pragma once

#include <QLabel>
#include <QString>
#include <functional>

namespace ZEV {

// A text with a link that hands the link to a handler instead of opening it (the share
// window's rows use it). Pressing on the text turns it red (and it stays red); releasing on
// the text calls the handler with the link and the label; releasing elsewhere calls nothing.
// A label without a link or without a handler ignores clicks. Selected rows draw it white.
//
// Thread contract: main thread only.
class HyperlinkTextFieldCell : public QLabel {
  Q_OBJECT
 public:
  using ClickHandler = std::function<void(const QString& link, HyperlinkTextFieldCell& cell)>;

  explicit HyperlinkTextFieldCell(QWidget* parent = nullptr);

  // The text shown, underlined in blue, and the link it carries (empty: no link).
  void SetLinkText(const QString& text, const QString& link);
  QString Link() const { return mLink; }
  QColor TextColour() const { return mColour; }

  void setHyperlinkClickHandler(ClickHandler handler) { mHandler = std::move(handler); }
  // Calls the handler with the link when both exist.
  void handleClick();
  void setAttributedStringTextColor(const QColor& colour);
  // A selected row has a dark background: the text turns white.
  void setBackgroundStyle(bool selected);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool OnText(const QPointF& point) const;
  void Redraw();

  QString mText;
  QString mLink;
  QColor mColour;
  bool mTracking = false;
  ClickHandler mHandler;
};

}  // namespace ZEV
