#pragma once

#include <QUrl>
#include <QWebEnginePage>

// Keeps link clicks out of the page: they are reported instead of followed.
class TarnPopupWebEnginePage : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnPopupWebEnginePage)

public:
    explicit TarnPopupWebEnginePage(QObject* parent = nullptr);

signals:
    void linkClicked(QUrl url);

protected:
    bool acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type,
                                 bool isMainFrame) override;
};
