#include "controls/TarnControlManger.h"

#include <QStringList>

// Placeholder until the control kinds land: watches nothing.
TarnControlManger::TarnControlManger()
    : QObject(nullptr)
{
}

TarnControlManger::~TarnControlManger() = default;

void TarnControlManger::init() {}

bool TarnControlManger::eventFilter(QObject* obj, QEvent* event)
{
    return QObject::eventFilter(obj, event);
}

QString TarnControlManger::curWidId() const
{
    return QString();
}

QString TarnControlManger::windowName(const QString&) const
{
    return QString();
}

QStringList TarnControlManger::controlUrls() const
{
    return QStringList();
}

QObject* TarnControlManger::findControl(const QString&) const
{
    return nullptr;
}

void TarnControlManger::doDestroyedCurWid(QObject*)
{
    m_curWid = nullptr;
}
