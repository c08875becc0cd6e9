/*
 * Checks the rules beneath the reports: how a control's text is escaped, how its parents become a
 * class chain, how a window name is picked from that chain and how these parts make up the url. It
 * then checks the watch list, which holds each object once in the order added, and the begin list,
 * where a completion counts only if it matches the newest entry. Most checks go through the button
 * kind of a real manager. The chain helpers build real parent trees from class names, so a rule
 * tried on a string can be tried on objects too.
 */
#include "ControlTestWidgets.h"
#include "TestWindows.h"

#include "controls/TarnBaseControl.h"
#include "controls/TarnControlManger.h"

#include <QAction>
#include <QCheckBox>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

// The control url, the class chain, the window name and the watch and begin lists, on real
// objects with a real manager installed on the application.
class tst_ControlModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void escapesControlText_data();
    void escapesControlText();
    void buildsClassChain_data();
    void buildsClassChain();
    void namesWindow_data();
    void namesWindow();
    void searchesWindowTableInOrder();
    void composesControlUrl_data();
    void composesControlUrl();
    void currentWidgetIdIsTakenVerbatim();

    void addsEachObjectOnce();
    void forgetsDestroyedObjectsAndKeepsOrder();
    void looksUpUrlsInWatchOrder();

    void ignoresCompletionOfOlderEntry();
    void spaceToggleWithoutBeginReportsNothing();
    void spaceToggleConsumesStaleEntryOfSameButton();
    void keepsNewestBeginsDroppingDeadFirst();

private:
    // Kind 0 is the button kind. The rules for urls, class chains and lists are reached through
    // it, and classChain() is even asked about objects that are not buttons.
    TarnBaseControl* buttonKind() const { return m_manager->controlKinds().at(0); }
    std::unique_ptr<TarnControlManger> m_manager;
};

// Classes of the window-name chains, so that every chain can be built from real objects too.
class Main : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
// Q_OBJECT is what gives each of these classes a class name of its own at run time. Without it the
// meta object would still answer QWidget, and the chains built from them would no longer match the
// strings in the test data.
class Page : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class Content : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class Inner : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class Outer : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class MyTarnOptionDialog : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class MyTarnCustomTitleFrame : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
// A title wrapper, like TarnCustomTitleFrame: it never names the window itself, but points to the
// class that follows it in the chain.
class TarnCustomTitleDialog : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
// From here on come the classes of the window-name table. searchesWindowTableInOrder() needs a
// real widget for each of the twelve entries; TarnOptionDialog and Qtitan::RibbonBar are not
// declared here because ControlTestWidgets.h brings them in.
class TarnCustomNewBidWizardForm : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class TarnNewJobWizardForm : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class TarnNewProjWizardFrame : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class TarnQssDockTreeWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class TarnQueryForm : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class TarnSaveFileDialog : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class TarnUnifiedQssDockTreeWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class FellJobSelectFromTarnDlg : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class FellPeriodSelectDlg : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
namespace Qtitan {
class RibbonStatusBar : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
} // namespace Qtitan

namespace {

// Opens the begin list's recording to the test.
class BeginProbe : public TarnBaseControl
{
public:
    using TarnBaseControl::BeginList;
    using TarnBaseControl::MaxBeginEntries;
    // Forwards to the base class's static recordBegin(). No kind and no manager is involved, so a
    // test can fill a list of its own and look inside it.
    static void record(BeginList& list, QObject* obj) { recordBegin(list, obj); }
};

// Builds a parent chain of real objects, root first, and returns the leaf.
QObject* buildChain(const QStringList& classes, std::unique_ptr<QObject>& root)
{
    QObject* parent = nullptr;
    for (const QString& name : classes) {
        // Widget constructors accept only a widget as parent, so any other parent is passed as
        // null here and set with setParent() after construction.
        QWidget* parentWidget
            = parent && parent->isWidgetType() ? static_cast<QWidget*>(parent) : nullptr;
        QObject* obj = nullptr;
        // A name without a branch ends up as a plain QObject. There is no error at this point, but
        // the chain read back from the objects then differs from the row.
        if (name == QLatin1String("QWidget"))
            obj = new QWidget(parentWidget);
        else if (name == QLatin1String("QPushButton"))
            obj = new QPushButton(parentWidget);
        else if (name == QLatin1String("TarnOptionDialog"))
            obj = new TarnOptionDialog(parentWidget);
        else if (name == QLatin1String("Qtitan::RibbonBar"))
            obj = new Qtitan::RibbonBar(parentWidget);
        else if (name == QLatin1String("HostWindow"))
            obj = new HostWindow(QStringLiteral("H"), parentWidget);
        else if (name == QLatin1String("QAction"))
            obj = new QAction(parent);
        else
            obj = new QObject(parent);
        if (!parentWidget && parent)
            obj->setParent(parent);
        // The root owns the rest through Qt's parent links, so freeing it deletes the whole chain.
        // The returned leaf is only borrowed, and root has to be empty on entry.
        if (!root)
            root.reset(obj);
        parent = obj;
    }
    return parent;
}

template<typename T>
QWidget* make(QWidget* parent)
{
    // The address of a constructor cannot be taken, so this gives the classes one plain function
    // type that fits into the table below.
    return new T(parent);
}

// Builds the chain from widgets of exactly these classes, root first; null when a class
// has no stand-in here.
QWidget* buildNamedChain(const QStringList& classes, std::unique_ptr<QWidget>& root)
{
    static const QHash<QString, QWidget* (*)(QWidget*)> factories {
        {"Main", make<Main>},
        {"Page", make<Page>},
        {"Content", make<Content>},
        {"Inner", make<Inner>},
        {"Outer", make<Outer>},
        {"MyTarnOptionDialog", make<MyTarnOptionDialog>},
        {"MyTarnCustomTitleFrame", make<MyTarnCustomTitleFrame>},
        {"TarnCustomTitleDialog", make<TarnCustomTitleDialog>},
        {"TarnCustomNewBidWizardForm", make<TarnCustomNewBidWizardForm>},
        {"TarnNewJobWizardForm", make<TarnNewJobWizardForm>},
        {"TarnNewProjWizardFrame", make<TarnNewProjWizardFrame>},
        {"TarnQssDockTreeWidget", make<TarnQssDockTreeWidget>},
        {"TarnQueryForm", make<TarnQueryForm>},
        {"TarnSaveFileDialog", make<TarnSaveFileDialog>},
        {"TarnUnifiedQssDockTreeWidget", make<TarnUnifiedQssDockTreeWidget>},
        {"FellJobSelectFromTarnDlg", make<FellJobSelectFromTarnDlg>},
        {"FellPeriodSelectDlg", make<FellPeriodSelectDlg>},
        {"Qtitan::RibbonStatusBar", make<Qtitan::RibbonStatusBar>},
        {"Qtitan::RibbonBar", make<Qtitan::RibbonBar>},
        {"TarnOptionDialog", make<TarnOptionDialog>},
        {"TarnCustomTitleFrame", make<TarnCustomTitleFrame>},
        {"QWidget", make<QWidget>},
        {"QPushButton", make<QPushButton>},
        {"QToolButton", make<QToolButton>},
    };
    QWidget* parent = nullptr;
    for (const QString& name : classes) {
        const auto factory = factories.value(name);
        // QHash::value() returns a null function pointer for an unknown name. The widgets built so
        // far already hang below root, so leaving early leaks nothing.
        if (!factory)
            return nullptr;
        QWidget* widget = factory(parent);
        if (!root)
            root.reset(widget);
        parent = widget;
    }
    return parent;
}

QString urlOf(const QSignalSpy& spy, int i) { return spy.at(i).at(2).toString(); }

} // namespace

void tst_ControlModel::init()
{
    m_manager = std::make_unique<TarnControlManger>();
    m_manager->init();
}

void tst_ControlModel::cleanup() { m_manager.reset(); }

void tst_ControlModel::escapesControlText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "OK"
                           << "OK";
    QTest::newRow("empty") << ""
                           << "";
    // A quote becomes two backslashes and a quote; the literal needs twice the backslashes to say
    // so.
    QTest::newRow("quote") << "a\""
                           << "a\\\\\"";
    QTest::newRow("backslash") << "a\\b"
                               << "a\\\\b";
    // Both rules at once: the backslash turns into two, and the quote brings two more in front of
    // it, so the result is four backslashes and a quote.
    QTest::newRow("backslash before quote") << "\\\""
                                            << "\\\\\\\\\"";
    QTest::newRow("dash kept") << "x-y"
                               << "x-y";
    // Percent markers have to pass through untouched, both in the escaped text and in the url;
    // QString::arg() would take them for places to fill in.
    QTest::newRow("place marker kept") << "%1 of %2"
                                       << "%1 of %2";
}

void tst_ControlModel::escapesControlText()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(TarnBaseControl::escapeControlText(text), escaped);

    // Only the text field is escaped, and it is the last field of the url.
    QPushButton button(text);
    QCOMPARE(buttonKind()->controlUrl(&button), QStringLiteral("--QPushButton-") + escaped);
}

void tst_ControlModel::buildsClassChain_data()
{
    QTest::addColumn<QStringList>("classes");
    QTest::newRow("top-level object") << QStringList {"QPushButton"};
    QTest::newRow("dialog in window")
        << QStringList {"HostWindow", "TarnOptionDialog", "QWidget", "QPushButton"};
    QTest::newRow("namespaced class")
        << QStringList {"HostWindow", "Qtitan::RibbonBar", "QWidget", "QPushButton"};
    // The chain follows QObject parents, so a parent that is not a widget gets its place in it
    // too.
    QTest::newRow("action under plain object") << QStringList {"QWidget", "QObject", "QAction"};
}

void tst_ControlModel::buildsClassChain()
{
    QFETCH(QStringList, classes);
    std::unique_ptr<QObject> root;
    QObject* leaf = buildChain(classes, root);
    QCOMPARE(buttonKind()->classChain(leaf), classes.join(QLatin1Char('|')));
}

void tst_ControlModel::namesWindow_data()
{
    // Two rules, tried in this order. If the chain holds a title wrapper, the class right after
    // the last one is the name, and the result is empty if nothing follows it. Otherwise the table
    // decides: its first entry that occurs strictly between the root and the object wins. So a
    // listed class gives no name as the root or as the object itself, while a wrapper counts even
    // as the root.
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QString>("windowName");
    QTest::newRow("listed class inside") << "Main|TarnOptionDialog|QWidget|QPushButton"
                                         << "TarnOptionDialog";
    QTest::newRow("listed class is root") << "TarnOptionDialog|QWidget|QPushButton"
                                          << "";
    QTest::newRow("listed class is the object") << "Main|QWidget|TarnOptionDialog"
                                                << "";
    QTest::newRow("longer class name") << "Main|MyTarnOptionDialog|QPushButton"
                                       << "";
    QTest::newRow("namespaced ribbon") << "Main|Qtitan::RibbonBar|Page|QToolButton"
                                       << "Qtitan::RibbonBar";
    QTest::newRow("status bar, not ribbon bar") << "Main|Qtitan::RibbonStatusBar|QToolButton"
                                                << "Qtitan::RibbonStatusBar";
    // Three listed classes compete: the ribbon bar is outermost and the dock tree innermost, but
    // the option dialog between them comes first in the table. Position in the chain therefore
    // does not decide.
    QTest::newRow("earlier table entry wins")
        << "Main|Qtitan::RibbonBar|TarnOptionDialog|TarnQssDockTreeWidget|QPushButton"
        << "TarnOptionDialog";
    QTest::newRow("nothing listed") << "Main|QWidget|QPushButton"
                                    << "";
    QTest::newRow("top-level object") << "QPushButton"
                                      << "";
    QTest::newRow("later title wrapper wins")
        << "Main|TarnCustomTitleFrame|Page|TarnCustomTitleDialog|Content|QPushButton"
        << "Content";
    QTest::newRow("same wrapper twice, the later wins")
        << "Main|TarnCustomTitleFrame|Outer|TarnCustomTitleFrame|Inner|QPushButton"
        << "Inner";
    QTest::newRow("frame, dialog, frame: the last wins")
        << "Main|TarnCustomTitleFrame|Outer|TarnCustomTitleDialog|Page|TarnCustomTitleFrame|Inner"
           "|QPushButton"
        << "Inner";
    QTest::newRow("later frame wins over dialog")
        << "Main|TarnCustomTitleDialog|Page|TarnCustomTitleFrame|Inner|QPushButton"
        << "Inner";
    QTest::newRow("title rule before table")
        << "Main|TarnOptionDialog|TarnCustomTitleFrame|Page|QPushButton"
        << "Page";
    QTest::newRow("title wrapper is root") << "TarnCustomTitleFrame|Page|QPushButton"
                                           << "Page";
    // A class whose name merely ends like a wrapper still outranks the table. The result is then
    // the first class of the chain, not the listed TarnOptionDialog.
    QTest::newRow("marker only ends a longer name")
        << "Main|MyTarnCustomTitleFrame|TarnOptionDialog|QPushButton"
        << "Main";
    // The last wrapper counts even with nothing behind it: the name stays empty instead of falling
    // back to Page after the earlier wrapper.
    QTest::newRow("wrapper is the object itself")
        << "Main|TarnCustomTitleFrame|Page|TarnCustomTitleDialog"
        << "";
    QTest::newRow("wrapper without following bar") << "Main|Page|TarnCustomTitleFrame"
                                                   << "";
}

void tst_ControlModel::namesWindow()
{
    QFETCH(QString, chain);
    QFETCH(QString, windowName);
    QCOMPARE(m_manager->windowName(chain), windowName);

    // The same chain as real objects: the url takes the name from the parents themselves.
    std::unique_ptr<QWidget> root;
    QWidget* leaf = buildNamedChain(chain.split(QLatin1Char('|')), root);
    QVERIFY2(leaf, "a class of the chain has no stand-in");
    // Reading the chain back proves that the widgets match the string, so both lookups are asked
    // the same question.
    QCOMPARE(buttonKind()->classChain(leaf), chain);
    QCOMPARE(m_manager->windowNameOf(leaf), windowName);
}

void tst_ControlModel::searchesWindowTableInOrder()
{
    const QStringList table {"TarnCustomNewBidWizardForm", "TarnNewJobWizardForm",
                             "TarnNewProjWizardFrame",     "TarnOptionDialog",
                             "TarnQssDockTreeWidget",      "TarnQueryForm",
                             "TarnSaveFileDialog",         "TarnUnifiedQssDockTreeWidget",
                             "FellJobSelectFromTarnDlg",   "FellPeriodSelectDlg",
                             "Qtitan::RibbonBar",          "Qtitan::RibbonStatusBar"};
    // Every chain holds the entries from k on, nested in reverse table order: entry k wins.
    for (int k = 0; k < table.size(); ++k) {
        QStringList chain {QStringLiteral("Main")};
        // For k = 10 the chain is Main, Qtitan::RibbonStatusBar, Qtitan::RibbonBar, QPushButton,
        // and the ribbon bar must win. Main stays in front because a listed class at the root
        // would not count.
        for (int i = table.size() - 1; i >= k; --i)
            chain << table.at(i);
        chain << QStringLiteral("QPushButton");
        QCOMPARE(m_manager->windowName(chain.join(QLatin1Char('|'))), table.at(k));
        std::unique_ptr<QWidget> root;
        QWidget* leaf = buildNamedChain(chain, root);
        QVERIFY(leaf);
        QCOMPARE(m_manager->windowNameOf(leaf), table.at(k));
    }
}

void tst_ControlModel::composesControlUrl_data()
{
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    QTest::newRow("window name, no current widget")
        << QStringList {"QWidget", "TarnOptionDialog", "QWidget", "QPushButton"} << "OK"
        << "-TarnOptionDialog-QPushButton-OK";
    QTest::newRow("neither") << QStringList {"QWidget", "QPushButton"} << "OK"
                             << "--QPushButton-OK";
    QTest::newRow("quote in text")
        << QStringList {"QWidget", "Qtitan::RibbonBar", "QPushButton"} << "a\""
        << "-Qtitan::RibbonBar-QPushButton-a\\\\\"";
    // Dashes in the text are not escaped, so a url cannot be split into its fields at each dash.
    QTest::newRow("dash in text") << QStringList {"QPushButton"} << "Save - All"
                                  << "--QPushButton-Save - All";
}

void tst_ControlModel::composesControlUrl()
{
    QFETCH(QStringList, classes);
    QFETCH(QString, text);
    QFETCH(QString, url);
    std::unique_ptr<QObject> root;
    // The cast relies on each row ending in QPushButton, as buildChain() returns the last object
    // as a plain QObject.
    auto* button = static_cast<QPushButton*>(buildChain(classes, root));
    button->setText(text);
    QCOMPARE(buttonKind()->controlUrl(button), url);

    // Computed anew from the object's current state.
    button->setText(QStringLiteral("Later"));
    QVERIFY(buttonKind()->controlUrl(button).endsWith(QLatin1String("-QPushButton-Later")));
}

void tst_ControlModel::currentWidgetIdIsTakenVerbatim()
{
    // The id is full of markers that QString::arg() would replace, and it holds a dash as well. It
    // must come through unchanged, and the window name must not land in one of its markers.
    HostWindow host(QStringLiteral("W%4-%2"));
    auto* dialog = new TarnOptionDialog(&host);
    auto* button = new QPushButton(QStringLiteral("Go"), new QWidget(dialog));
    QVERIFY(TestWindows::showActive(&host));
    QCOMPARE(m_manager->curWidId(), QStringLiteral("W%4-%2"));
    QCOMPARE(buttonKind()->controlUrl(button),
             QStringLiteral("W%4-%2-TarnOptionDialog-QPushButton-Go"));
}

void tst_ControlModel::addsEachObjectOnce()
{
    QSignalSpy spy(m_manager.get(), &TarnControlManger::sendUserActionLog);
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    buttonKind()->addControl(button);
    buttonKind()->addControl(button);
    QCOMPARE(buttonKind()->controls(), QList<QObject*> {button});

    // Showing offers it again; still one hook-up, so one click is one report.
    window.show();
    QCOMPARE(buttonKind()->controls(), QList<QObject*> {button});
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(urlOf(spy, 0), QStringLiteral("--QPushButton-OK"));
}

void tst_ControlModel::forgetsDestroyedObjectsAndKeepsOrder()
{
    TarnBaseControl* kind = buttonKind();
    auto first = std::make_unique<QPushButton>();
    auto middle = std::make_unique<QPushButton>();
    auto last = std::make_unique<QPushButton>();
    kind->addControl(first.get());
    kind->addControl(middle.get());
    kind->addControl(last.get());
    QCOMPARE(kind->controls(), (QList<QObject*> {first.get(), middle.get(), last.get()}));

    middle.reset();
    QCOMPARE(kind->controls(), (QList<QObject*> {first.get(), last.get()}));

    // A new object is hooked up after the others, whatever address it got.
    auto next = std::make_unique<QPushButton>(QStringLiteral("Next"));
    // The allocator may hand out the address that the middle button had. Had its old entry
    // survived, the new button would look already watched and would never be hooked up; the click
    // below proves that it was.
    kind->addControl(next.get());
    QCOMPARE(kind->controls(), (QList<QObject*> {first.get(), last.get(), next.get()}));
    QSignalSpy spy(m_manager.get(), &TarnControlManger::sendUserActionLog);
    QTest::mouseClick(next.get(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);

    first.reset();
    last.reset();
    next.reset();
    QVERIFY(kind->controls().isEmpty());
}

void tst_ControlModel::looksUpUrlsInWatchOrder()
{
    QWidget window;
    auto* dialog = new TarnOptionDialog(&window);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    auto* twin = new QPushButton(QStringLiteral("OK"), dialog);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    TarnBaseControl* kind = buttonKind();
    kind->addControl(ok);
    kind->addControl(twin);
    kind->addControl(cancel);

    const QStringList urls {"-TarnOptionDialog-QPushButton-OK", "-TarnOptionDialog-QPushButton-OK",
                            "--QPushButton-Cancel"};
    QCOMPARE(kind->controlUrls(), urls);
    // Two buttons share this url, and the lookup returns the one that was added first.
    QCOMPARE(kind->findControl(urls.at(0)), ok);
    QCOMPARE(kind->findControl(urls.at(2)), cancel);
    QCOMPARE(kind->findControl(QStringLiteral("--QPushButton-Missing")), nullptr);
    // The window is never shown, so the other kinds have nothing to watch and the manager's
    // answers equal those of the button kind.
    QCOMPARE(m_manager->controlUrls(), urls);
    QCOMPARE(m_manager->findControl(urls.at(2)), cancel);
}

// click() sends the clicked signal without a mouse event, so it completes an entry but records
// none. After the two releases the list is A, B. Completing A finds B as the newest entry and
// changes nothing, completing B reports it and leaves A, and completing A then reports with its
// old begin time. With the list empty, the last two clicks stay silent.
void tst_ControlModel::ignoresCompletionOfOlderEntry()
{
    QWidget window;
    auto* a = new QPushButton(QStringLiteral("A"), &window);
    auto* b = new QPushButton(QStringLiteral("B"), &window);
    a->move(0, 0);
    b->move(0, 50);
    window.show();
    QSignalSpy spy(m_manager.get(), &TarnControlManger::sendUserActionLog);

    // A release without a press records a begin but clicks nothing.
    const QDateTime beforeA = QDateTime::currentDateTime();
    QTest::mouseRelease(a, Qt::LeftButton);
    const QDateTime afterA = QDateTime::currentDateTime();
    QTest::mouseRelease(b, Qt::LeftButton);
    QCOMPARE(spy.count(), 0);

    // B's entry is the newest: A's completion is ignored and both entries stay.
    a->click();
    QCOMPARE(spy.count(), 0);

    QTRY_VERIFY(QDateTime::currentDateTime() > afterA);
    b->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(urlOf(spy, 0), QStringLiteral("--QPushButton-B"));

    // Now A's old entry is the newest and its completion reports with A's begin time.
    a->click();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(urlOf(spy, 1), QStringLiteral("--QPushButton-A"));
    const QDateTime begin = spy.at(1).at(0).toDateTime();
    QVERIFY(begin >= beforeA && begin <= afterA);
    QVERIFY(spy.at(1).at(1).toDateTime() > afterA);

    // Every entry is consumed.
    a->click();
    b->click();
    QCOMPARE(spy.count(), 2);
}

void tst_ControlModel::spaceToggleWithoutBeginReportsNothing()
{
    QWidget window;
    auto* box = new QCheckBox(QStringLiteral("Remember"), &window);
    QVERIFY(TestWindows::showActive(&window));
    box->setFocus();
    QSignalSpy spy(m_manager.get(), &TarnControlManger::sendUserActionLog);
    QSignalSpy clicked(box, &QCheckBox::clicked);

    // The space key toggles the box and sends clicked, but neither a mouse release nor a shortcut
    // came first, so there is no begin to complete.
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(box->isChecked());
    QCOMPARE(spy.count(), 0);

    // A mouse click still reports, with the toggled state's text.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(urlOf(spy, 0), QStringLiteral("--QCheckBox-Remember"));
}

void tst_ControlModel::spaceToggleConsumesStaleEntryOfSameButton()
{
    QWidget window;
    auto* box = new QCheckBox(QStringLiteral("Remember"), &window);
    QVERIFY(TestWindows::showActive(&window));
    box->setFocus();
    QSignalSpy spy(m_manager.get(), &TarnControlManger::sendUserActionLog);

    const QDateTime before = QDateTime::currentDateTime();
    // Leaves an entry for the box without toggling it. The space key below completes that entry,
    // so the report starts at the time of this release and not at the key press.
    QTest::mouseRelease(box, Qt::LeftButton);
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(spy.count(), 0);

    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(spy.count(), 1);
    const QDateTime begin = spy.at(0).at(0).toDateTime();
    QVERIFY(begin >= before && begin <= after);
}

void tst_ControlModel::keepsNewestBeginsDroppingDeadFirst()
{
    // Interactions that never complete (presses dragged off) no longer pile up.
    BeginProbe::BeginList list;
    QObject dragged;
    for (int i = 0; i < 1000; ++i)
        BeginProbe::record(list, &dragged);
    // One object may fill many entries; the size is capped, not the entries per object.
    QCOMPARE(list.size(), BeginProbe::MaxBeginEntries);

    // Full again with the entry of a destroyed object first and the oldest live one next:
    // the dead entry goes, the live one stays.
    list.clear();
    auto gone = std::make_unique<QObject>();
    BeginProbe::record(list, gone.get());
    QObject older;
    BeginProbe::record(list, &older);
    // Fills the rest, so the list reads gone, older and then dragged up to the limit. Destroying
    // the first object leaves its entry in place but dead.
    while (list.size() < BeginProbe::MaxBeginEntries)
        BeginProbe::record(list, &dragged);
    gone.reset();
    QObject newest;
    BeginProbe::record(list, &newest);
    QCOMPARE(list.size(), BeginProbe::MaxBeginEntries);
    // The dead entry was removed to make room, so the older object moved to the front. Dropping
    // simply the oldest live entry would have lost it.
    QCOMPARE(list.first().first.data(), &older);
    QCOMPARE(list.last().first.data(), &newest);

    // With no dead entry the oldest goes.
    BeginProbe::record(list, &newest);
    // This time the older object's entry is removed, which brings a dragged entry to the front,
    // while the list now ends with two entries for the newest object.
    QCOMPARE(list.size(), BeginProbe::MaxBeginEntries);
    QCOMPARE(list.first().first.data(), &dragged);
}

QTEST_MAIN(tst_ControlModel)
#include "tst_controlmodel.moc"
