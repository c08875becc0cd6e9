#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace TestWindows {

// Shows a window and makes it the active one, as the user's click on it
// would; false when the window system never reports it active.
inline bool showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

} // namespace TestWindows
