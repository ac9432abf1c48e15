// Draws the agent's status and folder images into the folder given as the only argument.
// The PNGs it writes are checked in beside it and listed in TrayIcons.qrc, except folder.png,
// the workspace folder's own icon, which the build puts beside the programs; run it again
// (target tarnwick-make-tray-icons) after changing a drawing here.
//
// The status mark is a teal disc with a white "T"; a small badge at its lower right tells the
// state, and the eight syncing frames turn a light arc around the disc by 45 degrees each.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QColor kTeal(0x1f, 0x7a, 0x8c);
const QColor kArc(0x8f, 0xe3, 0xf0);
const QColor kGrey(0x6b, 0x6b, 0x6b);
const QColor kGreen(0x2e, 0x9e, 0x48);
const QColor kOrange(0xe8, 0x7a, 0x10);
const QColor kRed(0xd0, 0x31, 0x2d);
const QColor kBlue(0x2a, 0x6f, 0xd6);
const QColor kFolder(0x4f, 0xa3, 0xb5);
const QColor kFolderTab(0x3b, 0x86, 0x97);

using Drawing = std::function<void(QPainter&)>;

bool Save(const QString& folder, const QString& name, int width, int height, qreal scale,
          const Drawing& draw) {
  QImage image(qRound(width * scale), qRound(height * scale), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  draw(painter);
  painter.end();
  const QString path = folder + QLatin1Char('/') + name;
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// The "T" on a disc of the given colour, centred in the 16x22 status canvas.
void Mark(QPainter& p, const QColor& disc, const QColor& letter, bool hollow) {
  const QRectF circle(2.0, 5.0, 12.0, 12.0);
  if (hollow) {
    p.setPen(QPen(disc, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(0.7, 0.7, -0.7, -0.7));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(circle);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(letter);
  p.drawRect(QRectF(4.8, 7.6, 6.4, 1.7));  // bar
  p.drawRect(QRectF(7.15, 7.6, 1.7, 7.0));  // stem
}

void Badge(QPainter& p, const QColor& colour, const Drawing& glyph) {
  p.setPen(QPen(Qt::white, 0.9));
  p.setBrush(colour);
  p.drawEllipse(QRectF(9.0, 12.0, 7.0, 7.0));
  p.save();
  p.translate(12.5, 15.5);
  glyph(p);
  p.restore();
}

QPen GlyphPen(qreal width) {
  QPen pen(Qt::white, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void Check(QPainter& p) {
  p.setPen(GlyphPen(1.1));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(-1.8, 0.1), QPointF(-0.5, 1.3), QPointF(1.8, -1.3)}));
}

void Exclamation(QPainter& p) {
  p.setPen(GlyphPen(1.1));
  p.drawLine(QPointF(0, -1.9), QPointF(0, 0.5));
  p.drawPoint(QPointF(0, 1.9));
}

void Cross(QPainter& p) {
  p.setPen(GlyphPen(1.0));
  p.drawLine(QPointF(-1.4, -1.4), QPointF(1.4, 1.4));
  p.drawLine(QPointF(-1.4, 1.4), QPointF(1.4, -1.4));
}

void PauseBars(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(-1.6, -1.7, 1.1, 3.4));
  p.drawRect(QRectF(0.5, -1.7, 1.1, 3.4));
}

void SyncingFrame(QPainter& p, int frame) {
  Mark(p, kTeal, Qt::white, false);
  QPen pen(kArc, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Qt counts angles anticlockwise in 1/16 degree; the arc turns clockwise.
  p.drawArc(QRectF(2.8, 5.8, 10.4, 10.4), (90 - 45 * frame) * 16, -100 * 16);
}

// A folder in a w x h box at the origin.
void Folder(QPainter& p, qreal w, qreal h) {
  p.setPen(Qt::NoPen);
  p.setBrush(kFolderTab);
  QPainterPath tab;
  tab.addRoundedRect(QRectF(0, 0, w * 0.45, h * 0.3), w * 0.06, w * 0.06);
  p.drawPath(tab);
  p.setBrush(kFolder);
  QPainterPath body;
  body.addRoundedRect(QRectF(0, h * 0.15, w, h * 0.85), w * 0.07, w * 0.07);
  p.drawPath(body);
}

void Person(QPainter& p, QPointF centre, qreal size) {
  p.drawEllipse(QRectF(centre.x() - size * 0.22, centre.y() - size * 0.55, size * 0.44,
                       size * 0.44));
  QPainterPath shoulders;
  shoulders.moveTo(centre.x() - size * 0.45, centre.y() + size * 0.45);
  shoulders.cubicTo(centre.x() - size * 0.45, centre.y() - size * 0.1,
                    centre.x() + size * 0.45, centre.y() - size * 0.1,
                    centre.x() + size * 0.45, centre.y() + size * 0.45);
  shoulders.closeSubpath();
  p.drawPath(shoulders);
}

void Star(QPainter& p, QPointF centre, qreal radius) {
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    const qreal r = (i % 2 == 0) ? radius : radius * 0.45;
    const qreal angle = -M_PI / 2 + i * M_PI / 5;
    star << QPointF(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
  }
  p.drawPolygon(star);
}

// The overlays sit in the lower left quarter of a 512 x 512 canvas (the folder icon's corner).
void Overlay(QPainter& p, const QColor& colour, const Drawing& glyph) {
  p.setPen(QPen(Qt::white, 14));
  p.setBrush(colour);
  p.drawEllipse(QRectF(16, 296, 200, 200));
  p.save();
  p.translate(116, 396);
  p.scale(28, 28);
  glyph(p);
  p.restore();
}

void TwoArrows(QPainter& p) {
  QPen pen = GlyphPen(0.9);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF ring(-2.0, -2.0, 4.0, 4.0);
  p.drawArc(ring, 30 * 16, 130 * 16);
  p.drawArc(ring, 210 * 16, 130 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(-2.9, -0.2), QPointF(-1.1, -0.2), QPointF(-2.0, 1.0)}));
  p.drawPolygon(QPolygonF({QPointF(2.9, 0.2), QPointF(1.1, 0.2), QPointF(2.0, -1.0)}));
}

void Dash(QPainter& p) {
  p.setPen(GlyphPen(1.0));
  p.drawLine(QPointF(-1.6, 0), QPointF(1.6, 0));
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);

  struct Status {
    const char* name;
    Drawing draw;
  };
  const Status statuses[] = {
      {"ZEV_folder_16x22", [](QPainter& p) { p.translate(1, 5); Folder(p, 14, 12); }},
      {"ZEV_systray_16x22_LoggedOut", [](QPainter& p) { Mark(p, kGrey, kGrey, true); }},
      {"ZEV_systray_16x22_Alert",
       [](QPainter& p) { Mark(p, kTeal, Qt::white, false); Badge(p, kOrange, Exclamation); }},
      {"ZEV_systray_16x22_NotSynced",
       [](QPainter& p) { Mark(p, kTeal, Qt::white, false); Badge(p, kGrey, Cross); }},
      {"ZEV_systray_16x22_Synced",
       [](QPainter& p) { Mark(p, kTeal, Qt::white, false); Badge(p, kGreen, Check); }},
      {"ZEV_systray_16x22_Paused",
       [](QPainter& p) { Mark(p, kTeal, Qt::white, false); Badge(p, kGrey, PauseBars); }},
  };
  bool ok = true;
  for (const Status& s : statuses) {
    ok &= Save(out, QString::fromLatin1(s.name) + ".png", 16, 22, 1.0, s.draw);
    ok &= Save(out, QString::fromLatin1(s.name) + "@2x.png", 16, 22, 2.0, s.draw);
  }
  for (int frame = 0; frame < 8; ++frame) {
    const QString name = QStringLiteral("ZEV_systray_16x22_syncing_") + QChar('A' + frame);
    const Drawing draw = [frame](QPainter& p) { SyncingFrame(p, frame); };
    ok &= Save(out, name + ".png", 16, 22, 1.0, draw);
    ok &= Save(out, name + "@2x.png", 16, 22, 2.0, draw);
  }

  // A large folder with a white emblem on it.
  const auto bigFolder = [](Drawing emblem) {
    return [emblem](QPainter& p) {
      p.translate(24, 56);
      Folder(p, 464, 400);
      p.setBrush(Qt::white);
      p.setPen(Qt::NoPen);
      emblem(p);
    };
  };
  const Drawing sharedFolder = bigFolder([](QPainter& p) {
    Person(p, QPointF(200, 280), 150);
    Person(p, QPointF(312, 280), 150);
  });
  const Drawing ownedFolder = bigFolder([](QPainter& p) {
    Person(p, QPointF(232, 290), 170);
    Star(p, QPointF(350, 200), 46);
  });
  ok &= Save(out, "Mac_folder-shared_512x512.png", 512, 512, 1.0, sharedFolder);
  ok &= Save(out, "Mac_folder_shared_owner_512x512.png", 512, 512, 1.0, ownedFolder);
  ok &= Save(out, "Mac_folder-overlay_synced_512x512.png", 512, 512, 1.0,
             [](QPainter& p) { Overlay(p, kGreen, Check); });
  ok &= Save(out, "Mac_folder-overlay_syncing_512x512.png", 512, 512, 1.0,
             [](QPainter& p) { Overlay(p, kBlue, TwoArrows); });
  ok &= Save(out, "Mac_folder-overlay_notsynced_512x512.png", 512, 512, 1.0,
             [](QPainter& p) { Overlay(p, kGrey, Dash); });
  ok &= Save(out, "Mac_folder-overlay_error_512x512.png", 512, 512, 1.0,
             [](QPainter& p) { Overlay(p, kRed, Exclamation); });
  // The workspace folder: the large folder with the status mark on it, so that it reads as
  // the agent's at a glance in the file manager.
  ok &= Save(out, "folder.png", 512, 512, 0.5, bigFolder([](QPainter& p) {
               p.save();
               p.translate(112, 96);
               p.scale(15, 15);
               Mark(p, kTeal, Qt::white, false);
               p.restore();
             }));
  return ok ? 0 : 1;
}
