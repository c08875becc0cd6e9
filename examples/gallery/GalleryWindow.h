#pragma once

#include <QMainWindow>
#include <QTemporaryDir>

#include <memory>

class QLabel;
class TarnBubbleContext;
class GalleryService;

// A stand-in host window with one button per popup. Each popup gets a fresh
// copy of its sample file, since a popup removes its file when it closes.
class GalleryWindow : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(GalleryWindow)

public:
    explicit GalleryWindow(QWidget* parent = nullptr);
    ~GalleryWindow() override;

    QWidget* openImagePopup();
    QWidget* openGifPopup();
    QWidget* openWebPopup();
    QWidget* openBubble(const QString& type);

    // Writes a PNG of each popup into directory; returns false on the first failure.
    bool writeScreenshots(const QString& directory);

private:
    QString copySample(const QString& resource, const QString& name);
    QString drawStillSample();
    void report(const QString& text);

    QTemporaryDir m_files;
    QLabel* m_status = nullptr;
    std::unique_ptr<GalleryService> m_service;
    std::unique_ptr<TarnBubbleContext> m_context;
};
