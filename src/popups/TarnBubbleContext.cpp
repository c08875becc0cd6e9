#include "popups/TarnBubbleContext.h"

// Placeholder until the bubble lands.
TarnBubbleContext::TarnBubbleContext(QWidget* window, ITarnOperationMessageService* owner)
    : mainWindow(window)
    , service(owner)
{
}

TarnBubbleContext::~TarnBubbleContext() = default;

void TarnBubbleContext::showBubble(std::function<void(const QString&)>,
                                   std::function<void(const QString&, const QString&)>,
                                   const QHash<QString, QString>&, QWidget*)
{
}
