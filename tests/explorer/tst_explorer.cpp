// The control explorer as a message author meets it: the built module loaded by a host
// program, real windows on the display and real input through xdotool, so the picker
// sees the modifiers and the pointer the way the window system delivers them.

#include <TarnOperationMessage64/IMOSSCustomControl.h>
#include <TarnOperationMessage64/ITarnOperationMessageService.h>
#include <TarnOperationMessage64/TarnHostEvents.h>

#include "HostFixture.h"
#include "HostTestWidgets.h"
#include "TestContent.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

// A host custom control: it tells the module where an interaction begins and ends.
class RatingControl : public QWidget, public IMOSSCustomControl
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // No test spells this text out. The custom control row only requires a url that starts with
    // HOSTWIN- and is the same for pointing and for clicking.
    QString customText() override { return QStringLiteral("Stars"); }
    QSize sizeHint() const override { return QSize(80, 30); }

protected:
    // sendEvent delivers to the control itself before it returns, so the begin event is complete
    // by the time the press has been handled. One click therefore gives begin on the press and end
    // on the release, in that order.
    void mousePressEvent(QMouseEvent*) override
    {
        // An event on the stack is enough because sendEvent neither keeps nor deletes it;
        // postEvent would need one from the heap.
        QEvent begin(QEvent::Type(TarnHostEvents::CustomControlBegin));
        QCoreApplication::sendEvent(this, &begin);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        QEvent end(QEvent::Type(TarnHostEvents::CustomControlEnd));
        QCoreApplication::sendEvent(this, &end);
    }
};

// A host's translation of one of the explorer's texts.
class HostTranslator : public QTranslator
{
public:
    // Context and source text must both match exactly. For any other text the null string makes Qt
    // go on to the next translator and in the end to the source text, so only this one button
    // changes its label.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (QLatin1String(context) == QLatin1String("TarnExplorerWindow")
            && QLatin1String(sourceText) == QLatin1String("Copy url"))
            return QStringLiteral("Copier l'url");
        return QString();
    }
    // The base class calls itself empty while no translation file is loaded. installTranslator
    // would then return false and send no LanguageChange event, and the check in initTestCase
    // would fail.
    bool isEmpty() const override { return false; }
};

// Qt Test runs the slots in the order they are declared, all over one loaded module and one host
// window. Rows in the action list, log lines and pushed messages therefore carry over from one
// slot to the next, and a new slot has to go before the one that unloads the module.
class tst_Explorer : public QObject
{
    Q_OBJECT

private:
    // Declared before the window, so it is destroyed after it: members go in reverse order.
    std::unique_ptr<HostFixture> m_host;
    std::unique_ptr<HostWindow> m_window;
    // Used as a plain prefix for file names, so it has to end in a slash.
    QString m_userDir;
    HostTranslator m_translator;

    // True only if xdotool started, ended within ten seconds and returned 0. The wait does not run
    // this program's event loop, so the input it made reaches the widgets only when the loop next
    // runs, for instance inside a QTRY_ macro.
    static bool xdo(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }

    // Looked up afresh on each call and never stored, because the module owns the window. Null
    // means there is none, which is what the unloading test checks for; the helpers below use the
    // result unchecked and need it to exist.
    static QWidget* explorer()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("TarnControlExplorer"))
                return widget;
        }
        return nullptr;
    }

    // Cuts the prefix off: "Pointed at: HOSTWIN--QPushButton-Go" gives "HOSTWIN--QPushButton-Go".
    // A cleared label, or one with any other text, gives an empty string, which the tests read as
    // no url.
    static QString pickedUrl()
    {
        const auto* label = explorer()->findChild<QLabel*>("pickedUrl");
        const QString prefix = QStringLiteral("Pointed at: ");
        return label && label->text().startsWith(prefix) ? label->text().mid(prefix.size())
                                                         : QString();
    }

    // Text here is the sign that the picker has answered, for watched and unwatched widgets alike,
    // so pick() waits on it.
    static QString pickedKind() { return explorer()->findChild<QLabel*>("pickedKind")->text(); }

    static QTreeWidget* actionList() { return explorer()->findChild<QTreeWidget*>("actionList"); }

    // The newest action is the top row, with its url in column 1 and the states of its messages in
    // column 2. An empty list gives an empty string, so a QTRY_ macro can keep polling until the
    // first row arrives.
    static QString newestUrl()
    {
        const QTreeWidgetItem* item = actionList()->topLevelItem(0);
        return item ? item->text(1) : QString();
    }

    static QString newestMessages()
    {
        const QTreeWidgetItem* item = actionList()->topLevelItem(0);
        return item ? item->text(2) : QString();
    }

    // Looks at visibility as well as existence, so an outline that is merely hidden counts as
    // gone.
    static bool outlineVisible()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("TarnControlOutline") && widget->isVisible())
                return true;
        }
        return false;
    }

    // Reads the whole file anew each time, since the module may have added to it. A file that
    // cannot be opened reads as empty, so a polling check simply tries again.
    QByteArray log() const
    {
        QFile file(m_host->location.messageRoot() + "messageLog.txt");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Moves the real pointer, so the widget must be on the screen at that point and not covered by
    // another window.
    static bool moveTo(QWidget* widget, const QPoint& local)
    {
        const QPoint global = widget->mapToGlobal(local);
        return xdo({"mousemove", QString::number(global.x()), QString::number(global.y())});
    }

    // Holds Ctrl+Alt over a point of the widget: what the picker shows, and whether it
    // outlined something while the keys were down.
    void pick(QWidget* widget, const QPoint& local, QString& url, QString& kind, bool& outlined)
    {
        // The checks in here leave only this function when they fail, so callers must look at
        // currentTestFailed() before they use the results.
        QVERIFY(m_window->activate());
        QVERIFY(moveTo(widget, local));
        QVERIFY(xdo({"keydown", "ctrl", "keydown", "alt"}));
        // Ends at the first text in the kind label. Call resetPicked() beforehand, or the text of
        // an earlier pick satisfies this at once and stale values are read.
        QTRY_VERIFY_WITH_TIMEOUT(!pickedKind().isEmpty(), 5000);
        url = pickedUrl();
        kind = pickedKind();
        // Has to be read before the keys go up, because the outline is expected to vanish with
        // them.
        outlined = outlineVisible();
        QVERIFY(xdo({"keyup", "alt", "keyup", "ctrl"}));
        // Waits until the release has been handled, so that a click made next is not taken for
        // more pointing.
        QTRY_VERIFY(!outlineVisible());
    }

    // Empties all three labels, so that whatever pick() finds afterwards comes from the new
    // pointing.
    void resetPicked()
    {
        explorer()->findChild<QLabel*>("pickedUrl")->clear();
        explorer()->findChild<QLabel*>("pickedMessages")->clear();
        explorer()->findChild<QLabel*>("pickedKind")->clear();
    }

    // Waits until the windows are really gone, so that the next test starts its popup count from
    // zero.
    void closePopups()
    {
        for (QWidget* popup : HostTest::windowsOf("TarnOperationGraphPopup"))
            popup->close();
        QTRY_VERIFY(HostTest::windowsOf("TarnOperationGraphPopup").isEmpty());
    }

private slots:
    // The order matters: the server has to listen before its address goes into the settings, the
    // account has to be set before its messages are loaded, and the translator and monitoring come
    // before the window is shown.
    void initTestCase()
    {
        QVERIFY2(xdo({"version"}), "xdotool is needed");
        m_host.reset(new HostFixture);
        QVERIFY(m_host->server.isListening());
        m_host->server.setReply("POST", "/read", HostTest::answer(R"({"code":0})"));
        m_host->server.setReply("GET", "/files/pic.png",
                                HostTest::answer(TestContent::pngBytes(), "image/png"));
        QString error;
        // The tests need all three settings: the local server, the log they read back and the
        // explorer itself.
        QVERIFY2(m_host->load({{"OperationMessageServer", m_host->server.baseUrl()},
                               {"LogEnable", "true"},
                               {"ExplorerEnable", "1"}},
                              &error),
                 qPrintable(error));

        // The same account name is given to the service below, so messages pushed into this
        // directory are the ones it loads.
        m_userDir = m_host->location.userDir("author");
        m_host->service->setContext(QVariantMap {{"Account", "author"}});
        m_host->service->loadMessages();

        m_window.reset(new HostWindow);
        auto* layout = new QHBoxLayout(m_window.get());
        // The object names are the keys by which the tests find the controls. The texts end up in
        // the urls, so this button is expected as HOSTWIN--QPushButton-Go.
        auto* push = new QPushButton("Go", m_window.get());
        push->setObjectName("push");
        auto* tool = new QToolButton(m_window.get());
        tool->setText("Tool");
        tool->setObjectName("tool");
        auto* check = new QCheckBox("Check", m_window.get());
        check->setObjectName("check");
        auto* combo = new QComboBox(m_window.get());
        // Alpha is current to begin with, so a single Down in the open list reaches Beta.
        combo->addItems({"Alpha", "Beta"});
        combo->setObjectName("combo");
        auto* tabs = new QTabBar(m_window.get());
        tabs->addTab("One");
        tabs->addTab("Two");
        tabs->setObjectName("tabs");
        auto* custom = new RatingControl(m_window.get());
        custom->setObjectName("custom");
        auto* label = new QLabel("Plain", m_window.get());
        label->setObjectName("label");
        // The casts give the braced list one element type; with the different widget pointers the
        // loop would not compile.
        for (QWidget* widget : {static_cast<QWidget*>(push), static_cast<QWidget*>(tool),
                                static_cast<QWidget*>(check), static_cast<QWidget*>(combo),
                                static_cast<QWidget*>(tabs), static_cast<QWidget*>(custom),
                                static_cast<QWidget*>(label)})
            layout->addWidget(widget);
        m_window->move(40, 400);

        QVERIFY(QCoreApplication::installTranslator(&m_translator));
        // Before showing: the module watches widgets as they are shown.
        m_host->service->startMonitoring();
        QVERIFY(m_window->activate());
    }

    // Qt Test calls this after each slot and also after each data row, so no popup is left to
    // cover the controls of the next one.
    void cleanup() { closePopups(); }

    void windowOpensBesideTheHostWithoutTakingItsFocus()
    {
        QWidget* window = explorer();
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Control explorer"));
        // The host's translator reaches the explorer's texts.
        QCOMPARE(window->findChild<QPushButton*>("copyUrlButton")->text(),
                 QStringLiteral("Copier l'url"));
        // It floats above the host without keeping the program alive: with WA_QuitOnClose off, an
        // open explorer does not stop the application from ending when the host's last window
        // closes.
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(QApplication::activeWindow(), m_window.get());

        // Closed, it comes back with Ctrl+Alt+X pressed in the host.
        window->close();
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(m_window->activate());
        QVERIFY(xdo({"key", "ctrl+alt+x"}));
        QTRY_VERIFY(window->isVisible());
        // The same object comes back, so closing only hides the explorer and does not delete it.
        QCOMPARE(explorer(), window);
        // Polled because the window system reports a change of activation some time after the
        // window is shown.
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    }

    // The first column is an object name from initTestCase. The second is put into the label text,
    // so "tab bar" is checked as "Watched by the tab bar kind".
    void hoveredUrlIsTheReportedUrl_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("kind");
        // What the click reports in place of the hovered text; empty: the same url.
        QTest::addColumn<QString>("reportedText");
        QTest::newRow("push button") << "push"
                                     << "button" << QString();
        QTest::newRow("tool button") << "tool"
                                     << "button" << QString();
        QTest::newRow("check box") << "check"
                                   << "button" << QString();
        QTest::newRow("tab under the cursor") << "tabs"
                                              << "tab bar" << QString();
        QTest::newRow("custom control") << "custom"
                                        << "custom control" << QString();
        // Pointing shows the current text; choosing another reports the chosen one.
        QTest::newRow("combo box") << "combo"
                                   << "combo box" << QStringLiteral("Beta");
    }

    void hoveredUrlIsTheReportedUrl()
    {
        QFETCH(QString, widget);
        QFETCH(QString, kind);
        QFETCH(QString, reportedText);
        QWidget* control = m_window->findChild<QWidget*>(widget);
        QVERIFY(control);
        QPoint point = control->rect().center();
        // Tab 1 is not the current one. A url taken from the current tab would say One while
        // pointing and Two after the click, and the comparison below would fail.
        if (auto* tabs = qobject_cast<QTabBar*>(control))
            point = tabs->tabRect(1).center();

        resetPicked();
        QString hovered;
        QString watchedBy;
        bool outlined = false;
        pick(control, point, hovered, watchedBy, outlined);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(outlined);
        QVERIFY2(watchedBy.startsWith("Watched by the " + kind + " kind"), qPrintable(watchedBy));
        QVERIFY(hovered.startsWith("HOSTWIN-"));

        // The click is expected to report exactly what pointing showed; only the combo box
        // replaces this value.
        QString reported = hovered;
        QVERIFY(moveTo(control, point));
        QVERIFY(xdo({"click", "1"}));
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            QCOMPARE(hovered, "HOSTWIN--QComboBox-" + combo->currentText());
            // The list must be open before the keys are sent, or they would not choose from it.
            // Pointing gave HOSTWIN--QComboBox-Alpha; Down and Return then report
            // HOSTWIN--QComboBox-Beta.
            QTRY_VERIFY(QApplication::activePopupWidget());
            QVERIFY(xdo({"key", "Down", "Return"}));
            reported = "HOSTWIN--QComboBox-" + reportedText;
        }
        QTRY_COMPARE(newestUrl(), reported);
        // The url the matching received, as record mode logs it.
        QTRY_VERIFY(log().contains(("record = " + reported + "    fncode = ").toUtf8()));
    }

    // The picker still answers for a class it does not watch, which ends the wait in pick(), but
    // it gives a reason in place of a url and draws no outline.
    void unwatchedClassSaysWhy()
    {
        QWidget* label = m_window->findChild<QWidget*>("label");
        resetPicked();
        QString hovered;
        QString watchedBy;
        bool outlined = false;
        pick(label, label->rect().center(), hovered, watchedBy, outlined);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(hovered.isEmpty());
        QVERIFY(!outlined);
        QVERIFY2(watchedBy.startsWith("Not a watched class (QLabel)"), qPrintable(watchedBy));
    }

    void boundMessagesShowTheirStates()
    {
        m_host->server.setReply("GET", "/files/gone.png",
                                HostTest::answer(TestContent::pngBytes(), "image/png"));
        // Both messages use the same pattern, where % matches the HOSTWIN part of
        // HOSTWIN--QPushButton-Go, so one click concerns both. This one is expected to count the
        // first click and open on the second.
        HostTest::push(m_userDir,
                       HostTest::imagePolicy("count-1", "%--QPushButton-Go", "FGO",
                                             m_host->server.url("/files/pic.png"), 1, 100));
        HostTest::push(m_userDir,
                       HostTest::imagePolicy("missing-1", "%--QPushButton-Go", "FGO",
                                             m_host->server.url("/files/gone.png"), 0, 50));
        m_host->service->loadMessages();
        // Both pictures must have been fetched before one is removed, otherwise there is nothing
        // to delete yet.
        QTRY_VERIFY(QFile::exists(m_userDir + "pic.png") && QFile::exists(m_userDir + "gone.png"));
        // Removed behind the module's back, as a cleaner would.
        QVERIFY(QFile::remove(m_userDir + "gone.png"));

        QPushButton* go = m_window->findChild<QPushButton*>("push");
        QVERIFY(m_window->activate());
        QVERIFY(moveTo(go, go->rect().center()));
        QVERIFY(xdo({"click", "1"}));
        QTRY_COMPARE(newestUrl(), QStringLiteral("HOSTWIN--QPushButton-Go"));
        QTRY_VERIFY2(newestMessages().contains("count-1: 1 of 2, next action shows it"),
                     qPrintable(newestMessages()));
        QVERIFY2(newestMessages().contains("missing-1: file missing (new)"),
                 qPrintable(newestMessages()));
        QVERIFY(log().contains("record = HOSTWIN--QPushButton-Go    fncode = FGO    id = count-1"));

        // Pointing at the button tells the same before the next click.
        resetPicked();
        QString hovered;
        QString watchedBy;
        bool outlined = false;
        // Pointing must not count as an action: the state still reads 1 of 2 afterwards, and the
        // click that follows is the second one, which opens the popup.
        pick(go, go->rect().center(), hovered, watchedBy, outlined);
        if (QTest::currentTestFailed())
            return;
        const QString bound = explorer()->findChild<QLabel*>("pickedMessages")->text();
        QVERIFY2(bound.contains("count-1: 1 of 2, next action shows it"), qPrintable(bound));
        QVERIFY(moveTo(go, go->rect().center()));

        QVERIFY(xdo({"click", "1"}));
        QTRY_COMPARE(HostTest::windowsOf("TarnOperationGraphPopup").size(), 1);
        QTRY_VERIFY2(newestMessages().contains("count-1: shown"), qPrintable(newestMessages()));
        // The counted message has gone; the one without its file is next in line.
        QVERIFY2(newestMessages().contains(
                     "missing-1: file missing (new), next action shows it once its file is there"),
                 qPrintable(newestMessages()));
        closePopups();
    }

    void skeletonOfAClickedUrlShowsItsPopupOncePushed()
    {
        QToolButton* tool = m_window->findChild<QToolButton*>("tool");
        QVERIFY(m_window->activate());
        QVERIFY(moveTo(tool, tool->rect().center()));
        QVERIFY(xdo({"click", "1"}));
        QTRY_COMPARE(newestUrl(), QStringLiteral("HOSTWIN--QToolButton-Tool"));

        // Selecting the row copies its url; the second button the policy skeleton.
        actionList()->setCurrentItem(actionList()->topLevelItem(0));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("HOSTWIN--QToolButton-Tool"));
        // A newer action above it does not move the selection off it.
        QCheckBox* check = m_window->findChild<QCheckBox*>("check");
        QVERIFY(m_window->activate());
        QVERIFY(moveTo(check, check->rect().center()));
        QVERIFY(xdo({"click", "1"}));
        QTRY_COMPARE(newestUrl(), QStringLiteral("HOSTWIN--QCheckBox-Check"));
        QCOMPARE(actionList()->currentItem()->text(1), QStringLiteral("HOSTWIN--QToolButton-Tool"));
        QVERIFY(actionList()->currentItem()->isSelected());
        // Called directly, with no pointer involved. The skeleton follows the selected row and not
        // the newest, so it must describe the tool button although the check box was clicked last.
        explorer()->findChild<QPushButton*>("copySkeletonButton")->click();
        // Text that is not valid JSON gives an empty object, so the checks below fail cleanly.
        const QJsonObject skeleton
            = QJsonDocument::fromJson(QGuiApplication::clipboard()->text().toUtf8()).object();
        QCOMPARE(skeleton["fncodeList"].toObject()["describe"].toString(),
                 QStringLiteral("HOSTWIN--QToolButton-Tool"));
        QVERIFY(!skeleton["fncodeList"].toObject()["fncode"].toString().isEmpty());
        QVERIFY(!skeleton["id"].toString().isEmpty());

        // The author fills in the picture and pushes it.
        m_host->server.setReply("GET", "/files/skeleton.png",
                                HostTest::answer(TestContent::pngBytes(), "image/png"));
        // Only the picture is filled in; everything else stays as the explorer produced it, which
        // shows that the skeleton works as a policy.
        QJsonObject policy = skeleton;
        policy["image"] = m_host->server.url("/files/skeleton.png");
#ifdef TARN_PUSH_PATH
        QTemporaryDir dir;
        QFile file(dir.filePath("skeleton.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(policy).toJson());
        // Closing writes out the buffered data before the other process reads the file.
        file.close();
        QProcess push;
        push.start(QStringLiteral(TARN_PUSH_PATH), {"add", file.fileName(), "--dir", m_userDir});
        QVERIFY(push.waitForFinished(10000));
        QVERIFY2(push.exitCode() == 0, push.readAllStandardError().constData());
#else
        HostTest::push(m_userDir, policy);
#endif
        m_host->service->loadMessages();
        // The popup needs its picture on disk, so the click has to wait for the download.
        QTRY_VERIFY(QFile::exists(m_userDir + "skeleton.png"));

        QVERIFY(m_window->activate());
        QVERIFY(moveTo(tool, tool->rect().center()));
        QVERIFY(xdo({"click", "1"}));
        QTRY_COMPARE(HostTest::windowsOf("TarnOperationGraphPopup").size(), 1);
    }

    void explorersOwnButtonsAreNeverReported()
    {
        QWidget* copy = explorer()->findChild<QPushButton*>("copyUrlButton");
        QVERIFY(copy);
        const int rows = actionList()->topLevelItemCount();
        QVERIFY(moveTo(copy, copy->rect().center()));
        QVERIFY(xdo({"click", "1"}));
        // That nothing happens cannot be polled for, so the event loop gets a fixed time to
        // deliver the click and let a wrong report appear.
        QTest::qWait(200);
        QVERIFY(actionList()->topLevelItemCount() == rows
                && !log().contains("QPushButton-Copy url"));
    }

    // Last: the host frees the module while the explorer is open and the picker's keys are
    // still pressed afterwards.
    void hostUnloadsTheModuleWithTheExplorerOpen()
    {
        QVERIFY(explorer() && explorer()->isVisible());
        QVERIFY(m_host->library.unload());
        // The service came from the library that has just been unloaded, so the pointer is cleared
        // before anything can use it again.
        m_host->service = nullptr;
        // No event loop has run since the unload, so the module must have destroyed the window
        // during the unload itself and not by a deferred delete.
        QVERIFY(!explorer());
        // Searches all widgets, hidden ones included, because any outline left behind would depend
        // on code that is no longer loaded.
        for (QWidget* widget : QApplication::allWidgets())
            QVERIFY(widget->objectName() != QLatin1String("TarnControlOutline"));
        QVERIFY(m_window->activate());
        QPushButton* go = m_window->findChild<QPushButton*>("push");
        QVERIFY(moveTo(go, go->rect().center()));
        QVERIFY(xdo({"keydown", "ctrl", "keydown", "alt"}));
        // Moves while the keys are held, so that pointer, key and click events all pass through
        // the widgets; a filter left by the module would be called here.
        QVERIFY(moveTo(go, go->rect().topLeft() + QPoint(3, 3)));
        QVERIFY(xdo({"click", "1", "keyup", "alt", "keyup", "ctrl"}));
        // Lets the queued input reach the widgets before the final check.
        QTest::qWait(100);
        QVERIFY(!outlineVisible());
    }
};

// Creates the application object before the test object and destroys it afterwards, so the widgets
// and the translator held as members never outlive it.
QTEST_MAIN(tst_Explorer)
#include "tst_explorer.moc"
