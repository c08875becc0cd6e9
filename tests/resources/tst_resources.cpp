/*
 * Loads images and a style sheet from Qt's built-in ":/" resource paths and checks that they are
 * present and have the expected form. icons_data() pairs an image path with its normal size, and
 * icons() runs once per row, checking that image and then its @2x companion. bubbleStyleSheet()
 * compares text instead, looking for the start of the rules the popup depends on. QImage needs no
 * QGuiApplication, so a main without a GUI is enough.
 */
#include <QFile>
#include <QImage>
#include <QtTest>

// The compiled resources register themselves when the code is linked in.
class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void icons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        const QSize graph(35, 35), graphText(26, 26), bubble(504, 182), bubbleClose(24, 24);
        for (const char* state : {"normal", "hover", "pressed"}) {
            const QString s = QLatin1String(state);
            QTest::newRow(qPrintable("graph " + s)) << ":/Icons/close-" + s + "-graph.png" << graph;
            QTest::newRow(qPrintable("graphtext " + s))
                << ":/Icons/close-" + s + "-graphtext.png" << graphText;
        }
        QTest::newRow("bubble") << ":/Icons/bubbleBackground.png" << bubble;
        QTest::newRow("bubble hover") << ":/Icons/bubbleBackground-hover.png" << bubble;
        QTest::newRow("bubble pressed") << ":/Icons/bubbleBackground-pressed.png" << bubble;
        QTest::newRow("bubble close") << ":/Icons/close-bubble.png" << bubbleClose;
        QTest::newRow("bubble close hover") << ":/Icons/close-bubble-hover.png" << bubbleClose;
        QTest::newRow("bubble close pressed") << ":/Icons/close-bubble-pressed.png" << bubbleClose;
    }

    void icons()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
        // Its 200% drawing, which Qt picks by the @2x name on such a screen.
        const QString twice = path.left(path.size() - 4) + QStringLiteral("@2x.png");
        const QImage large(twice);
        QVERIFY2(!large.isNull(), qPrintable(twice));
        // Both sides double: the 504 by 182 bubble needs a 1008 by 364 drawing.
        QCOMPARE(large.size(), size * 2);
    }

    void bubbleStyleSheet()
    {
        QFile file(QStringLiteral(":/QSS/QSS/bubbleChildrenPopup.qss"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // simplified() turns each run of whitespace into one space, so the sheet may be indented
        // freely, but the strings below must use single spaces.
        const QString qss = QString::fromUtf8(file.readAll()).simplified();
        // The strings stop before the closing brace, so a rule may go on with further
        // declarations, but the quoted ones must come first and in this order.
        for (const char* rule :
             {"QWidget#TarnBubbleChildrenPopup { border-image: url(://Icons/bubbleBackground.png);",
              "QWidget#TarnBubbleChildrenPopup:hover { border-image: "
              "url(://Icons/bubbleBackground-hover.png);",
              "QWidget#TarnBubbleChildrenPopup:pressed { border-image: "
              "url(://Icons/bubbleBackground-pressed.png);",
              "QPushButton#pCloseButton { border-radius: 6px; border-image: "
              "url(://Icons/close-bubble.png);",
              "QPushButton#pCloseButton:hover { border-image: "
              "url(://Icons/close-bubble-hover.png);",
              "QPushButton#pCloseButton:pressed { border-image: "
              "url(://Icons/close-bubble-pressed.png);",
              "QLabel#m_pMessageLabel { font: normal 11px \"Microsoft YaHei\"; color: #262626;"})
            QVERIFY2(qss.contains(QLatin1String(rule)), rule);
    }
};

QTEST_GUILESS_MAIN(tst_Resources)
#include "tst_resources.moc"
