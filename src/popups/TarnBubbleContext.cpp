/*
 * Passes each new bubble the window and service, and tracks it until it releases itself.
 */
#include "popups/TarnBubbleContext.h"

#include "popups/TarnBubbleChildrenPopup.h"

#include <utility>

TarnBubbleContext::TarnBubbleContext(QWidget* window, ITarnOperationMessageService* owner)
    : mainWindow(window), service(owner)
{ }

TarnBubbleContext::~TarnBubbleContext()
{
    // Otherwise the bubble's destructor would call releaseBubble on a destroyed context.
    if (m_bubble)
        m_bubble->detachFromOwner();
}

void TarnBubbleContext::showBubble(
    std::function<void(const QString&)> showFormCallback,
    std::function<void(const QString&, const QString&)> actionLogCallback,
    const QHash<QString, QString>& patternData, QWidget* parent)
{
    available = false;
    auto* bubble = new TarnBubbleChildrenPopup(parent, service, this);
    m_bubble = bubble;
    bubble->setPatternData(patternData);
    bubble->setShowFormCallback(std::move(showFormCallback));
    bubble->setActionLogCallback(std::move(actionLogCallback));
    // If desc, type or value is empty, the bubble releases this context before the call returns.
    bubble->showMessage(mainWindow, patternData.value(QStringLiteral("desc")));
}

TarnBubbleChildrenPopup* TarnBubbleContext::bubble() const { return m_bubble; }

void TarnBubbleContext::releaseBubble(TarnBubbleChildrenPopup* bubble)
{
    // With bubble B shown while A still lives, A's late release stops here and available stays
    // false.
    if (m_bubble && m_bubble != bubble)
        return;
    m_bubble = nullptr;
    available = true;
}
