#pragma once

// Screenshots of what a tray host shows, for the tests that run under Xvfb with a real host:
// grabbing part of the screen, judging whether an icon is drawn there, saving a picture.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <vector>

#include "agent/tray/FakeTrayServices.h"
#include "agent/tray/StatusItem.h"

namespace ZEVTest {

// How long a tray host may take to start, and to draw what it was given.
constexpr int kTrayHostStartMs = 30000;
constexpr int kTrayDrawMs = 10000;

inline QImage GrabScreen(const QRect& area) {
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage();
}

inline bool ClearlyDiffer(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
             std::abs(a.blue() - b.blue()) >
         60;
}

// The share of the pixels that differ clearly from the corner pixel, the host's background: a
// blank icon leaves only the background.
inline double DrawnShare(const QImage& shot) {
  if (shot.isNull() || shot.width() == 0 || shot.height() == 0) {
    return 0;
  }
  const QColor background = shot.pixelColor(0, 0);
  int drawn = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      drawn += ClearlyDiffer(shot.pixelColor(x, y), background) ? 1 : 0;
    }
  }
  return static_cast<double>(drawn) / (shot.width() * shot.height());
}

// The bounding box of the pixels that differ clearly from the corner pixel; empty when none.
inline QRect DrawnBox(const QImage& shot) {
  QRect box;
  if (shot.isNull()) {
    return box;
  }
  const QColor background = shot.pixelColor(0, 0);
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (ClearlyDiffer(shot.pixelColor(x, y), background)) {
        box = box.united(QRect(x, y, 1, 1));
      }
    }
  }
  return box;
}

// The share of the pixels that changed clearly between two grabs of one area.
inline double ChangedShare(const QImage& before, const QImage& after) {
  if (before.size() != after.size() || before.isNull()) {
    return 0;
  }
  int changed = 0;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      changed += ClearlyDiffer(before.pixelColor(x, y), after.pixelColor(x, y)) ? 1 : 0;
    }
  }
  return static_cast<double>(changed) / (after.width() * after.height());
}

inline void SaveShot(const QImage& shot, const char* name) {
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZEV_SCREENSHOT_DIR)));
  const QString path = QStringLiteral(ZEV_SCREENSHOT_DIR "/") + QString::fromLatin1(name);
  ASSERT_TRUE(shot.save(path));
  std::cout << "screenshot: " << path.toStdString() << std::endl;
}

// Ends a tray host the test started.
inline void StopHost(QProcess& host) {
  if (host.state() != QProcess::NotRunning) {
    host.terminate();
    if (!host.waitForFinished(5000)) {
      host.kill();
      host.waitForFinished();
    }
  }
}

// Takes the status item through every state it shows an image for; `grab` waits until the
// host shows an icon other than the one in the grab it is given (each state has an image of its
// own) and returns what it shows. Each must show an icon; the grabs side by side.
inline QImage ShowEveryState(ZEV::StatusItem& item, FakeTrayServices& services,
                             const std::function<QImage(const QImage&)>& grab,
                             double drawnAtLeast) {
  struct State {
    const char* name;
    int signIn;
    std::function<void(ZEV::StatusFacts&, bool&)> set;
  };
  const std::vector<State> states = {
      {"signed out", 2, [](ZEV::StatusFacts&, bool&) {}},
      {"synced", 1, [](ZEV::StatusFacts&, bool&) {}},
      {"syncing", 1, [](ZEV::StatusFacts& f, bool&) { f.synchronizing = true; }},
      {"not synced", 1, [](ZEV::StatusFacts& f, bool&) { f.synchronized = false; }},
      {"error", 1, [](ZEV::StatusFacts& f, bool&) { f.canConnect = false; }},
      {"paused", 1, [](ZEV::StatusFacts&, bool& paused) { paused = true; }},
  };
  std::vector<QImage> shots;
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    services.conditions = ZEV::StatusFacts();
    services.paused = false;
    state.set(services.conditions, services.paused);
    item.OnSignInStatusChange(state.signIn);
    shots.push_back(grab(shots.empty() ? QImage() : shots.back()));
    EXPECT_GT(DrawnShare(shots.back()), drawnAtLeast) << "no icon shows";
  }
  const int step = shots.front().width() + 6;
  QImage sheet(step * static_cast<int>(shots.size()), shots.front().height(),
               QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (size_t i = 0; i < shots.size(); ++i) {
    painter.drawImage(static_cast<int>(i) * step, 0, shots[i]);
  }
  return sheet;
}

}  // namespace ZEVTest
