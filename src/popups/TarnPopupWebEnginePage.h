#pragma once

#include <QElapsedTimer>
#include <QUrl>
#include <QWebEnginePage>

class QWidget;

// Keeps link clicks out of the page: they are reported instead of followed.
// Only a click the user made counts; what the page's own script does (a
// scripted click, a location change) stays inside the page, and never reaches
// a local file other than the page itself.
class TarnPopupWebEnginePage : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnPopupWebEnginePage)

public:
    explicit TarnPopupWebEnginePage(QObject* parent = nullptr);

    // The view whose mouse and key input is the user's.
    void watchUserInput(QWidget* view);
    // The page's own file, the one local URL a navigation may go to.
    void setHomeUrl(const QUrl& url);

signals:
    void linkClicked(QUrl url);

protected:
    bool acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type,
                                 bool isMainFrame) override;
    // A link with target="_blank" or a window the user's click opens: its
    // first address is taken as a link click, and the window never exists.
    QWebEnginePage* createWindow(QWebEnginePage::WebWindowType type) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWidget(QObject* object);
    // True once for each user input of the last moments.
    bool takeUserGesture();

    QElapsedTimer m_userInput;
    QUrl m_homeUrl;
};
