/*
 * Lays out the form's tab bar, query group and inspection group, and gives each control an object
 * name. It handles no signals itself: the window reaches the controls through the accessors and
 * connects them there. The finding box carries its request values as item data, so the visible
 * texts can change freely.
 */
#include "TarnQueryForm.h"

#include "DemoRatingControl.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

TarnQueryForm::TarnQueryForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("queryForm"));
    auto* layout = new QVBoxLayout(this);

    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("viewTabBar"));
    m_tabBar->addTab(tr("Overview"));
    // A literal outside tr(), unlike its neighbours, so this tab's text is the same in every
    // language. The same goes for the "Run query" button.
    m_tabBar->addTab(QStringLiteral("Reports"));
    m_tabBar->addTab(tr("History"));
    layout->addWidget(m_tabBar);

    auto* query = new QGroupBox(tr("Query"), this);
    query->setObjectName(QStringLiteral("queryGroup"));
    auto* form = new QFormLayout(query);
    m_period = new QComboBox(query);
    m_period->setObjectName(QStringLiteral("periodCombo"));
    m_period->addItems({tr("Monthly"), tr("Quarterly"), tr("Yearly")});
    form->addRow(tr("Period"), m_period);
    m_rating = new DemoRatingControl(query);
    m_rating->setObjectName(QStringLiteral("ratingControl"));
    form->addRow(tr("Priority"), m_rating);
    m_runQuery = new QPushButton(QStringLiteral("Run query"), query);
    m_runQuery->setObjectName(QStringLiteral("runQueryButton"));
    // The empty label keeps the button in the column of the fields.
    form->addRow(QString(), m_runQuery);
    layout->addWidget(query);

    auto* inspection = new QGroupBox(tr("Inspection"), this);
    inspection->setObjectName(QStringLiteral("inspectionGroup"));
    auto* inspectionLayout = new QFormLayout(inspection);
    m_pattern = new QComboBox(inspection);
    m_pattern->setObjectName(QStringLiteral("patternCombo"));
    // Item data: pattern id, pattern version, device id.
    m_pattern->addItem(tr("Wall heights (opens a form)"),
                       QStringList {QStringLiteral("WALL-HEIGHT-001"), QStringLiteral("3"),
                                    QStringLiteral("DEV-0001")});
    // Its data must be three strings in the same order as above; runInspection() reads them by
    // position and ignores an entry of another size.
    m_pattern->addItem(tr("Export layout (opens a page)"),
                       QStringList {QStringLiteral("EXPORT-LAYOUT-002"), QStringLiteral("1"),
                                    QStringLiteral("DEV-0001")});
    inspectionLayout->addRow(tr("Finding"), m_pattern);
    m_inspect = new QPushButton(tr("Inspect"), inspection);
    m_inspect->setObjectName(QStringLiteral("inspectButton"));
    inspectionLayout->addRow(QString(), m_inspect);
    layout->addWidget(inspection);
    // Takes up the spare height, so the groups stay together at the top.
    layout->addStretch();
}
