// The link label: a press and a release on its text hand the link to the handler; a release
// elsewhere, a label without a link or without a handler call nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/tray/HyperlinkTextFieldCell.h"

namespace {

void Mouse(QWidget& widget, QEvent::Type type, QPointF at) {
  QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

TEST(HyperlinkTextFieldCell, HandsTheLinkOnlyForAClickOnTheText) {
  ZEVTest::TestApplication();
  struct Case {
    const char* name;
    const char* link;
    bool withHandler;
    bool releaseOutside;
    bool handled;
  };
  const Case cases[] = {
      {"click", "ada@example.com", true, false, true},
      {"released outside", "ada@example.com", true, true, false},
      {"no link", "", true, false, false},
      {"no handler", "ada@example.com", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEV::HyperlinkTextFieldCell cell;
    cell.resize(200, 24);
    cell.SetLinkText(QStringLiteral("Remove"), QString::fromLatin1(c.link));
    EXPECT_EQ(cell.TextColour(), QColor(Qt::blue));
    std::vector<QString> handled;
    if (c.withHandler) {
      cell.setHyperlinkClickHandler([&](const QString& link, ZEV::HyperlinkTextFieldCell& from) {
        EXPECT_EQ(&from, &cell);
        handled.push_back(link);
      });
    }
    Mouse(cell, QEvent::MouseButtonPress, QPointF(10, 10));
    EXPECT_EQ(cell.TextColour(), QColor(Qt::red));
    Mouse(cell, QEvent::MouseButtonRelease, c.releaseOutside ? QPointF(400, 80) : QPointF(12, 10));
    EXPECT_EQ(cell.TextColour(), QColor(Qt::red)) << "stays red after the click";
    EXPECT_EQ(handled, c.handled ? std::vector<QString>{QString::fromLatin1(c.link)}
                                 : std::vector<QString>{});
  }
}

TEST(HyperlinkTextFieldCell, ReleaseWithoutAPressOnTheTextCallsNothing) {
  ZEVTest::TestApplication();
  ZEV::HyperlinkTextFieldCell cell;
  cell.resize(200, 24);
  cell.SetLinkText(QStringLiteral("Remove"), QStringLiteral("ada@example.com"));
  int calls = 0;
  cell.setHyperlinkClickHandler([&](const QString&, ZEV::HyperlinkTextFieldCell&) { ++calls; });
  Mouse(cell, QEvent::MouseButtonPress, QPointF(400, 80));
  Mouse(cell, QEvent::MouseButtonRelease, QPointF(10, 10));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(cell.TextColour(), QColor(Qt::blue));
  cell.setBackgroundStyle(true);
  EXPECT_EQ(cell.TextColour(), QColor(Qt::white));
}

}  // namespace
