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
    // A bubble still open is cut loose from this context and the service, so it
    // never reaches either once they are gone.
    ~TarnBubbleContext();

    void showBubble(std::function<void(const QString&)> showFormCallback,
                    std::function<void(const QString&, const QString&)> actionLogCallback,
                    const QHash<QString, QString>& patternData, QWidget* parent);

    // Called by a bubble that goes away: the context is free again unless a
    // newer bubble has taken it meanwhile.
    void releaseBubble(TarnBubbleChildrenPopup* bubble);
    TarnBubbleChildrenPopup* bubble() const;

    bool available = true;
    // Guarded: the host may close its main window while the service lives on.
    QPointer<QWidget> mainWindow;
    ITarnOperationMessageService* service = nullptr;

private:
    Q_DISABLE_COPY(TarnBubbleContext)

    QPointer<TarnBubbleChildrenPopup> m_bubble;
};
