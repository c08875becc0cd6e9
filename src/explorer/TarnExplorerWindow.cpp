/*
 * Shows the recorded actions as a list, with the latest pick above it, and copies urls to the
 * clipboard. The explorer pushes in both through setRows() and setPicked(); nothing is fetched
 * from here. Both buttons take their url from currentUrl(), and a request for a policy goes back
 * to the explorer as a signal. A refresh rebuilds the whole list, so the selection is carried over
 * by the action's serial.
 */
#include "explorer/TarnExplorerWindow.h"

#include "controls/ModuleObjects.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
enum Column { TimeColumn, UrlColumn, MessagesColumn };
}

TarnExplorerWindow::TarnExplorerWindow() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TarnControlExplorer"));
    setWindowTitle(tr("Control explorer"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A tool of the module: it never keeps the host running.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Has to precede the first show, when monitoring would otherwise take up the window and its
    // buttons.
    TarnModuleObjects::markModuleWindow(this);

    m_pPickedUrl = new QLabel(this);
    m_pPickedUrl->setObjectName(QStringLiteral("pickedUrl"));
    // Control texts are the host's: shown as they are, never as markup.
    m_pPickedUrl->setTextFormat(Qt::PlainText);
    m_pPickedUrl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pPickedUrl->setWordWrap(true);
    m_pPickedKind = new QLabel(this);
    m_pPickedKind->setObjectName(QStringLiteral("pickedKind"));
    m_pPickedKind->setTextFormat(Qt::PlainText);
    m_pPickedKind->setWordWrap(true);
    m_pPickedMessages = new QLabel(this);
    m_pPickedMessages->setObjectName(QStringLiteral("pickedMessages"));
    m_pPickedMessages->setTextFormat(Qt::PlainText);
    m_pPickedMessages->setWordWrap(true);
    // Comes after the three labels, as setPicked() writes to all of them.
    setPicked(QString(), tr("Hold Ctrl+Alt and point at a control to see its url."));

    m_pActions = new QTreeWidget(this);
    m_pActions->setObjectName(QStringLiteral("actionList"));
    m_pActions->setRootIsDecorated(false);
    m_pActions->setUniformRowHeights(true);
    m_pActions->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pActions->setHeaderLabels({tr("Time"), tr("Control url"), tr("Messages")});
    m_pActions->header()->setSectionResizeMode(TimeColumn, QHeaderView::ResizeToContents);
    m_pActions->setColumnWidth(UrlColumn, 380);
    // Selecting a row is enough to copy its url; the button repeats the same step.
    connect(m_pActions, &QTreeWidget::itemSelectionChanged, this, &TarnExplorerWindow::copyUrl);

    m_pCopyUrl = new QPushButton(tr("Copy url"), this);
    m_pCopyUrl->setObjectName(QStringLiteral("copyUrlButton"));
    m_pCopySkeleton = new QPushButton(tr("Copy policy skeleton"), this);
    m_pCopySkeleton->setObjectName(QStringLiteral("copySkeletonButton"));
    connect(m_pCopyUrl, &QPushButton::clicked, this, &TarnExplorerWindow::copyUrl);
    connect(m_pCopySkeleton, &QPushButton::clicked, this, [this] {
        const QString url = currentUrl();
        if (!url.isEmpty())
            emit skeletonRequested(url);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pCopyUrl);
    buttons->addWidget(m_pCopySkeleton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pPickedUrl);
    layout->addWidget(m_pPickedKind);
    layout->addWidget(m_pPickedMessages);
    layout->addWidget(m_pActions, 1);
    layout->addLayout(buttons);
    resize(820, 340);
}

TarnExplorerWindow::~TarnExplorerWindow() = default;

// Replaces all rows. The selected action is found again by serial, not by position; if it has
// dropped out of the list, nothing is selected afterwards.
void TarnExplorerWindow::setRows(const QVector<Row>& rows)
{
    // The user's selection stays on its action while newer ones arrive above it.
    const QTreeWidgetItem* current = m_pActions->currentItem();
    // Read before clear(), which deletes the items. Without a selection the value stays invalid
    // and matches no row.
    const QVariant selected
        = current && current->isSelected() ? current->data(TimeColumn, Qt::UserRole) : QVariant();
    // Clearing and selecting again would emit itemSelectionChanged, and with it copyUrl() would
    // overwrite the user's clipboard at each refresh.
    const QSignalBlocker blocker(m_pActions);
    m_pActions->clear();
    for (const Row& row : rows) {
        auto* item = new QTreeWidgetItem(m_pActions);
        item->setText(TimeColumn, row.time.toString(QStringLiteral("hh:mm:ss")));
        item->setText(UrlColumn, row.url);
        item->setToolTip(UrlColumn, row.url);
        item->setText(MessagesColumn,
                      row.messages.isEmpty() ? tr("no message bound") : row.messages.join("; "));
        item->setToolTip(MessagesColumn, row.messages.join(QLatin1Char('\n')));
        item->setData(TimeColumn, Qt::UserRole, row.serial);
        if (selected.isValid() && selected.toULongLong() == row.serial)
            m_pActions->setCurrentItem(item);
    }
}

// An empty url means that no control was found: the explanation stays visible, while the url and
// message lines are hidden.
void TarnExplorerWindow::setPicked(const QString& url, const QString& watchedBy,
                                   const QStringList& messages)
{
    // Kept apart from the label, whose text has a translated prefix, so that currentUrl() can
    // return the bare url.
    m_pickedUrl = url;
    m_pPickedUrl->setText(url.isEmpty() ? QString() : tr("Pointed at: %1").arg(url));
    m_pPickedUrl->setVisible(!url.isEmpty());
    m_pPickedKind->setText(watchedBy);
    m_pPickedMessages->setText(url.isEmpty() ? QString()
                                   : messages.isEmpty()
                                   ? tr("No message is bound to this url.")
                                   : tr("Bound: %1").arg(messages.join(QStringLiteral("; "))));
    m_pPickedMessages->setVisible(!url.isEmpty());
}

void TarnExplorerWindow::showBesideHost()
{
    // Placed only when it comes up from hidden, so a visible window stays where the user moved it.
    // On an area 1920 wide starting at 0, right() is 1919, and a width of 820 puts the left edge
    // at 1083.
    if (!isVisible()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.right() - width() - 16, area.top() + 16);
        }
    }
    show();
    raise();
}

// Prefers the selected row, then the last control pointed at, then the newest action; empty when
// there is none of these. The selection is tested separately because a current item need not be
// selected.
QString TarnExplorerWindow::currentUrl() const
{
    if (QTreeWidgetItem* item = m_pActions->currentItem()) {
        if (item->isSelected())
            return item->text(UrlColumn);
    }
    if (!m_pickedUrl.isEmpty())
        return m_pickedUrl;
    QTreeWidgetItem* newest = m_pActions->topLevelItem(0);
    return newest ? newest->text(UrlColumn) : QString();
}

void TarnExplorerWindow::copyUrl()
{
    const QString url = currentUrl();
    // Without an url the clipboard keeps its content.
    if (!url.isEmpty())
        QGuiApplication::clipboard()->setText(url);
}
