#pragma once

#include <QCoreApplication>
#include <QString>

namespace ZEV {

// A text the user sees, in the language of the desktop (the agent's texts share one context).
inline QString Tr(const char* text) { return QCoreApplication::translate("Tarnwick", text); }
inline QString Tr(const QString& text) { return Tr(text.toUtf8().constData()); }

}  // namespace ZEV
