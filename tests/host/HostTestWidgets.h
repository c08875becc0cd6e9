#pragma once

// What the end-to-end host programs share: a host window that names itself to
// the module, lookups of the module's windows by class and object name, and the
// policy documents a pushing component writes. Public headers and Qt only.

#include <TarnOperationMessage64/ITarnUserActionCurWid.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QTest>
#include <QWidget>

#include "TestHttpServer.h"
#include "TestWindows.h"

class HostWindow : public QWidget, public ITarnUserActionCurWid
{
    Q_OBJECT
public:
    QString widId() override { return QStringLiteral("HOSTWIN"); }

    // Made the active window again, as after a popup of the module has closed.
    bool activate() { return TestWindows::showActive(this); }

    // A button added to the window's layout and shown; the module watches widgets as they
    // are shown.
    QPushButton* addButton(const QString& text)
    {
        auto* button = new QPushButton(text, this);
        layout()->addWidget(button);
        button->show();
        QTest::qWait(0);
        return button;
    }

    // A click on a button of the active window.
    bool click(QPushButton* button)
    {
        if (!activate())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
};

namespace HostTest {

// A scripted answer.
inline ScriptedReply answer(const QByteArray& body,
                            const QByteArray& contentType = "application/json", int delayMs = 0,
                            int status = 200)
{
    return ScriptedReply {status, body, contentType, {}, delayMs};
}

// Visible top-level windows of a class of the module (its meta-object names it).
inline QList<QWidget*> windowsOf(const char* className)
{
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits(className) && widget->isVisible())
            found.append(widget);
    }
    return found;
}

inline QWidget* bubble()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("TarnBubbleChildrenPopup") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// A policy document bound to a control url (or a wildcard one) and a function code.
inline QJsonObject imagePolicy(const QString& id, const QString& describe, const QString& fncode,
                               const QString& imageUrl, int matchCount, double createdAt,
                               const QString& pushType = QStringLiteral("login_user"),
                               const QString& target = QString())
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return QJsonObject {
        {"id", id},
        {"messageHash", id + QStringLiteral("#hash")},
        {"matchCount", matchCount},
        {"from", double(now - 60000)},
        {"end", double(now + 3600000)},
        {"createdAt", createdAt},
        {"fncodeList", QJsonObject {{"describe", describe}, {"fncode", fncode}}},
        {"window",
         QJsonObject {{"pushType", pushType},
                      {"border", false},
                      {"name", QStringLiteral("Notice")},
                      {"target", target}}},
        {"image", imageUrl},
    };
}

// Writes a policy into the pushed-message store the way the pushing component
// does: the JSON text as a byte array value, keyed by the message id.
inline void push(const QString& userDir, const QJsonObject& policy)
{
    QDir().mkpath(userDir);
    QSettings store(userDir + QStringLiteral("operationMessage_LOCHMSG.ini"), QSettings::IniFormat);
    store.setValue(policy.value(QLatin1String("id")).toString(),
                   QJsonDocument(policy).toJson(QJsonDocument::Compact));
}

} // namespace HostTest
