#pragma once

// Real input through the display's XTest extension (xdotool): it goes the
// way a user's does, through the window system's routing, grabs and focus,
// where QTest would hand an event straight to one widget.

#include <QCursor>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <QtDebug>

namespace RealInput {

// Runs xdotool, at most 20 s; what it prints goes to output when asked.
inline bool xdotool(const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (process.exitCode() != 0)
        qWarning() << "xdotool" << arguments << process.readAllStandardError();
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool moveTo(const QWidget* widget, const QPoint& local)
{
    const QPoint global = widget->mapToGlobal(local);
    // --sync waits for the pointer to move, so it is not asked to stay where it is.
    if (QCursor::pos() == global)
        return true;
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                    QString::number(global.x()), QString::number(global.y())});
}

inline bool clickAt(const QWidget* widget, const QPoint& local)
{
    return moveTo(widget, local) && xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// Key names as xdotool spells them: "Escape", "Tab", "Return", "F6", "a".
inline bool key(const QString& name)
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), name});
}

} // namespace RealInput
