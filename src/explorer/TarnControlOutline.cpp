/*
 * Frames a rectangle with four borderless strips that are created once, then moved and shown on
 * demand. They lie outside the rectangle and let input through, so the frame does not disturb the
 * widget lookup at the cursor.
 */
#include "explorer/TarnControlOutline.h"

#include "controls/ModuleObjects.h"

#include <QCoreApplication>
#include <QPalette>

namespace {
constexpr int kEdge = 2;
}

TarnControlOutline::TarnControlOutline()
{
    for (QPointer<QWidget>& edge : m_edges) {
        auto* strip
            = new QWidget(nullptr,
                          Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                              | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        strip->setAttribute(Qt::WA_ShowWithoutActivating);
        strip->setAttribute(Qt::WA_TransparentForMouseEvents);
        strip->setAttribute(Qt::WA_QuitOnClose, false);
        strip->setObjectName(QStringLiteral("TarnControlOutline"));
        strip->setAutoFillBackground(true);
        QPalette palette = strip->palette();
        palette.setColor(QPalette::Window, QColor(0xe0, 0x24, 0x5e));
        strip->setPalette(palette);
        // Marked before the first show, because control monitoring looks at widgets as they are
        // shown.
        TarnModuleObjects::markModuleWindow(strip);
        edge = strip;
    }
}

TarnControlOutline::~TarnControlOutline()
{
    // After the application object has gone a widget can no longer be deleted safely;
    // the process is ending then anyway.
    if (!QCoreApplication::instance())
        return;
    // The strips have no parent widget, so they are deleted here; a pointer already cleared is
    // harmless to delete.
    for (QPointer<QWidget>& edge : m_edges)
        delete edge.data();
}

void TarnControlOutline::show(const QRect& r)
{
    // For x 100, y 50, size 80 by 20, outer starts at 98, 48 and measures 84 by 24. right() is
    // 179, the last pixel inside, hence the + 1 that puts the right strip at 180.
    const QRect outer = r.adjusted(-kEdge, -kEdge, kEdge, kEdge);
    const QRect rects[4] = {
        QRect(outer.left(), outer.top(), outer.width(), kEdge),
        QRect(outer.left(), r.bottom() + 1, outer.width(), kEdge),
        QRect(outer.left(), r.top(), kEdge, r.height()),
        QRect(r.right() + 1, r.top(), kEdge, r.height()),
    };
    for (int i = 0; i < 4; ++i) {
        if (QWidget* edge = m_edges[size_t(i)]) {
            edge->setGeometry(rects[i]);
            edge->show();
            edge->raise();
        }
    }
}

void TarnControlOutline::hide()
{
    for (QPointer<QWidget>& edge : m_edges) {
        if (edge)
            edge->hide();
    }
}

bool TarnControlOutline::isVisible() const { return m_edges[0] && m_edges[0]->isVisible(); }
