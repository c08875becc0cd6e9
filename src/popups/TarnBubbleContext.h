#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ITarnOperationMessageService;
class TarnBubbleChildrenPopup;

// Owned by the service: lets at most one bubble exist at a time and keeps the
// window that bubbles are placed against.
class TarnBubbleContext
{
public:
    TarnBubbleContext(QWidget* mainWindow, ITarnOperationMessageService* service);
    ~TarnBubbleContext();

    void showBubble(std::function<void(const QString&)> showFormCallback,
                    std::function<void(const QString&, const QString&)> actionLogCallback,
                    const QHash<QString, QString>& patternData, QWidget* parent);

    bool available = true;
    QWidget* mainWindow = nullptr;
    ITarnOperationMessageService* service = nullptr;

private:
    Q_DISABLE_COPY(TarnBubbleContext)
};
