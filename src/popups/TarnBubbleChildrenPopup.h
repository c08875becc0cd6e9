#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include <functional>

class ITarnOperationMessageService;
class QMouseEvent;
class QPaintEvent;
class QPropertyAnimation;
class QTimer;
class TarnBubbleContext;
class TarnChildrenTipLabel;

// The bubble that offers a suggested solution beside the host's main window. It
// fades in, closes itself after ten seconds, and carries the solution out when
// clicked.
class TarnBubbleChildrenPopup : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnBubbleChildrenPopup)

public:
    static constexpr int AutoCloseMs = 10000;
    static constexpr int FadeMs = 1000;
    static constexpr int TopOffset = 189;

    TarnBubbleChildrenPopup(QWidget* parent, ITarnOperationMessageService* service,
                            TarnBubbleContext* context);
    ~TarnBubbleChildrenPopup() override;

    void setPatternData(const QHash<QString, QString>& patternData);
    void setShowFormCallback(std::function<void(const QString&)> callback);
    void setActionLogCallback(std::function<void(const QString&, const QString&)> callback);
    void showMessage(QWidget* mainWindow, const QString& text);
    void showAnimation();
    static QString formatMessage(const QString& text);
    // How long the bubble stays before it fades out (AutoCloseMs unless a
    // test shortens it); a running countdown starts again with it.
    void setAutoCloseInterval(int ms);

    // The owner of context and service is going away: forget both.
    void detachFromOwner();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // While the mouse rests on the bubble or it has the keyboard, its
    // automatic close waits.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    void enterEvent(QEnterEvent* event) override;
#else
    void enterEvent(QEvent* event) override;
#endif
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onShowSolution();
    void closeAnimation();
    void clearAll();
    void onClose();
    void onAccept();

private:
    void holdOpen();
    void updatePause();
    void releaseContext();

    TarnChildrenTipLabel* m_pMessageLabel = nullptr;
    QString m_type;
    QString m_value;
    QString m_patternId;
    QString m_deviceId;
    QString m_patternVersion;
    QTimer* m_pTimer = nullptr;
    QPropertyAnimation* m_pAnimation = nullptr;
    std::function<void(const QString&)> m_showFormCallback;
    std::function<void(const QString&, const QString&)> m_actionLogCallback;
    ITarnOperationMessageService* m_pService = nullptr;
    TarnBubbleContext* m_pContext = nullptr;
    bool m_pressed = false;
    bool m_solving = false;
    int m_autoCloseMs = AutoCloseMs;
    bool m_hovered = false;
    bool m_focused = false;
    bool m_paused = false;
    int m_remainingMs = 0;
};
