#include "popups/TarnPopupWebEnginePage.h"

TarnPopupWebEnginePage::TarnPopupWebEnginePage(QObject* parent) : QWebEnginePage(parent) { }

bool TarnPopupWebEnginePage::acceptNavigationRequest(const QUrl& url,
                                                     QWebEnginePage::NavigationType type, bool)
{
    if (type == QWebEnginePage::NavigationTypeLinkClicked) {
        emit linkClicked(url);
        return false;
    }
    return true;
}
