#pragma once

class QObject;
class QWidget;

// The module's own windows (popups, the bubble, tool windows) carry a mark, so
// the control manager never watches them or anything inside them: a click on a
// popup's close button is not a user action of the host.
namespace TarnModuleObjects {

void markModuleWindow(QWidget* window);

// True for a marked window and for every object whose parent chain reaches one.
bool isModuleObject(const QObject* object);

} // namespace TarnModuleObjects
