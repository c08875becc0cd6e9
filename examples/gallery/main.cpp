/*
 * Starts the gallery either as an ordinary window or, with --screenshot <dir>, as an unattended
 * run that ends with exit code 0, or 1 when writeScreenshots() fails.
 */
#include "GalleryWindow.h"

#include <QApplication>
#include <QCommandLineParser>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

int main(int argc, char** argv)
{
#ifdef Q_OS_UNIX
    // Chromium refuses its sandbox as root; normal users keep it.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    // Qt WebEngine needs shared contexts, and the attribute only counts when set before the
    // application object exists.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarn-popup-gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Opens the image popup, the web popup and the bubble with sample content."));
    parser.addHelpOption();
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Write a PNG of each popup into <dir> and quit."), QStringLiteral("dir"));
    parser.addOption(screenshot);
    // Ends the program itself on --help or an unknown option, so no window is created then.
    parser.process(app);

    GalleryWindow window;
    window.show();
    // app.exec() is not needed on this path, because writeScreenshots() runs its own event loops.
    if (parser.isSet(screenshot))
        return window.writeScreenshots(parser.value(screenshot)) ? 0 : 1;
    return app.exec();
}
